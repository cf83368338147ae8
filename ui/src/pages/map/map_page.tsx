import { PageHead } from '../../components/page_head';
import { useT } from '../../i18n/language';

/** The map page's frame; its panels come with the page itself. */
export function MapPage() {
  const t = useT();
  return (
    <div className="page page--map">
      <PageHead title={t('map')} sub={t('mapSub')} />
    </div>
  );
}
