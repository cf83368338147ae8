import { ArrowLeft } from 'lucide-react';
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { BrandMark, WordMark } from '../../app/brand';
import { useLanguage } from '../../i18n/language';
import { LEGAL_UPDATED, legalDocument, type LegalDocumentName } from './legal_documents';

const APP_TITLE = 'KALVERON Vuvi';
const BRAND_SIZE = 28;

/** Sets the document title while the page is shown and puts the old one back after. */
function useDocumentTitle(title: string): void {
  useEffect(() => {
    const previous = document.title;
    document.title = title;
    return () => {
      document.title = previous;
    };
  }, [title]);
}

/** The privacy notice or the terms of use, in the interface language. */
export function LegalPage({ document: name }: { document: LegalDocumentName }) {
  const { lang, t } = useLanguage();
  const navigate = useNavigate();
  const doc = legalDocument(name, lang);
  useDocumentTitle(`${doc.title} — ${APP_TITLE}`);

  return (
    <main className="legal">
      <article className="legal__document">
        <div className="legal__top">
          <button type="button" className="button button--ghost legal__back" title={t('back')} onClick={() => navigate(-1)}>
            <ArrowLeft size={16} aria-hidden="true" />
            {t('back')}
          </button>
          <span className="legal__brand brand">
            <BrandMark size={BRAND_SIZE} />
            <WordMark markSize={BRAND_SIZE} />
          </span>
        </div>
        <h1 className="legal__title">{doc.title}</h1>
        <p className="legal__updated mono">{LEGAL_UPDATED}</p>
        <p className="legal__intro">{doc.intro}</p>
        {doc.sections.map((section) => (
          <section key={section.heading} className="legal__section">
            <h2 className="legal__heading">{section.heading}</h2>
            {section.paragraphs.map((paragraph) => (
              <p key={paragraph} className="legal__paragraph">
                {paragraph}
              </p>
            ))}
          </section>
        ))}
      </article>
    </main>
  );
}
