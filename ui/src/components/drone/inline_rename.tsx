import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName, namesStore, useNames } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import { stopActivation, stopClick } from './row_events';
import './drone.css';

export interface InlineRenameProps {
  record: DroneRecord;
  className?: string;
}

/**
 * The drone's display name as a button; a click turns it into a field.
 * Enter or leaving the field keeps a changed name, Escape drops it, and so
 * does moving to another page.
 */
export function InlineRename({ record, className }: InlineRenameProps) {
  const t = useT();
  const names = useNames();
  const shown = displayName(record, names);
  const { pathname } = useLocation();
  const [draft, setDraft] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // Whether the open field may still commit: Enter, Escape and a change of
  // page settle it before the blur that follows its removal could.
  const open = useRef(false);

  useEffect(() => {
    open.current = false;
    setDraft(null);
  }, [pathname]);

  const editing = draft !== null;

  useLayoutEffect(() => {
    if (!editing) return;
    input.current?.focus();
    input.current?.select();
  }, [editing]);

  const finish = (commit: boolean) => {
    if (!open.current || draft === null) return;
    open.current = false;
    setDraft(null);
    const next = draft.trim();
    if (commit && next !== shown) namesStore.rename(record.uuid, next);
  };

  const classes = `inline-rename${className ? ` ${className}` : ''}`;
  if (draft === null) {
    return (
      <button
        type="button"
        className={classes}
        title={t('clickToRename')}
        onClick={(event) => {
          stopClick(event);
          open.current = true;
          setDraft(shown);
        }}
        onKeyDown={stopActivation}
      >
        {shown}
      </button>
    );
  }
  return (
    <input
      ref={input}
      className={`${classes} inline-rename--editing`}
      value={draft}
      aria-label={shown}
      onChange={(event) => setDraft(event.target.value)}
      onClick={stopClick}
      onBlur={() => finish(true)}
      onKeyDown={(event) => {
        // Typing here is not for the row or card around it.
        event.stopPropagation();
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(true);
        } else if (event.key === 'Escape') {
          // Marked, so that the dialog or drawer around it stays open.
          event.preventDefault();
          finish(false);
        }
      }}
    />
  );
}
