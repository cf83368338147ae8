import { PageHead } from '../../components/page_head';
import { useT } from '../../i18n/language';

/** The activity page's frame; its panels come with the page itself. */
export function ActivityPage() {
  const t = useT();
  return (
    <div className="page page--activity">
      <PageHead title={t('activity')} sub={t('activitySub')} />
    </div>
  );
}
