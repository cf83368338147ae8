import { PageHead } from '../../components/page_head';
import { useT } from '../../i18n/language';

/** The overview page's frame; its panels come with the page itself. */
export function OverviewPage() {
  const t = useT();
  return (
    <div className="page page--overview">
      <PageHead title={t('overview')} sub={t('overviewSub')} />
    </div>
  );
}
