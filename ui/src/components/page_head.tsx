import type { ReactNode } from 'react';

export interface PageHeadProps {
  title: ReactNode;
  sub?: ReactNode;
  actions?: ReactNode;
}

/** The title and subtitle line on top of a page, with its actions at the right. */
export function PageHead({ title, sub, actions }: PageHeadProps) {
  return (
    <header className="page-head">
      <div className="page-head__titles">
        <h1 className="page-head__title">{title}</h1>
        {sub !== undefined && <p className="page-head__sub">{sub}</p>}
      </div>
      {actions !== undefined && <div className="page-head__actions">{actions}</div>}
    </header>
  );
}
