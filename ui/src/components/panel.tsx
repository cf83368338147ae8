import type { ReactNode } from 'react';

export interface PanelProps {
  title: ReactNode;
  sub?: ReactNode;
  actions?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A titled section of a page. */
export function Panel({ title, sub, actions, className, children }: PanelProps) {
  return (
    <section className={`panel${className ? ` ${className}` : ''}`}>
      <header className="panel__head">
        <div className="panel__titles">
          <h2 className="panel__title">{title}</h2>
          {sub !== undefined && <p className="panel__sub">{sub}</p>}
        </div>
        {actions !== undefined && <div className="panel__actions">{actions}</div>}
      </header>
      <div className="panel__body">{children}</div>
    </section>
  );
}
