import { useState, type KeyboardEvent, type MouseEvent } from 'react';
import { attentionFlags } from '../../fleet/attention_flags';
import type { DroneRecord } from '../../fleet/drone_record';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';

export type FlagTone = 'bad' | 'warning' | 'plain' | 'good' | 'none';

export interface FlagItem {
  key: string;
  text: string;
  tone: FlagTone;
  title?: string;
}

/** Flags shown before the "+N" toggle. */
export const SHOWN_FLAGS = 2;

/**
 * The cell's tags: an assigned terminal first (demonstration data only), then
 * the attention flags; with none, "All good" unless the drone is offline.
 */
export function flagItems(t: TFunction, record: DroneRecord, terminal: string | null): FlagItem[] {
  const items: FlagItem[] = [];
  if (terminal !== null) items.push({ key: 'terminal', text: terminal, tone: 'plain', title: t('assignedTerminal') });
  const flags = attentionFlags(record);
  for (const flag of flags) items.push({ key: flag.key, text: t(flag.key), tone: flag.tone });
  if (flags.length === 0) {
    items.push(
      record.status === 'offline' ? { key: 'none', text: '—', tone: 'none' } : { key: 'allGood', text: t('flagAllGood'), tone: 'good' },
    );
  }
  return items;
}

function Tag({ item }: { item: FlagItem }) {
  if (item.tone === 'none') return <span className="flag flag--none">{item.text}</span>;
  return (
    <span className={`flag flag--${item.tone}`} title={item.title}>
      {item.text}
    </span>
  );
}

/** The flags cell: two tags and "+N"; more than two toggle between two and all without opening the drawer. */
export function FlagsCell({ record, terminal = null }: { record: DroneRecord; terminal?: string | null }) {
  const t = useT();
  const [all, setAll] = useState(false);
  const items = flagItems(t, record, terminal);
  const hidden = items.slice(SHOWN_FLAGS);

  if (hidden.length === 0) {
    return (
      <span className="flags">
        {items.map((item) => (
          <Tag key={item.key} item={item} />
        ))}
      </span>
    );
  }

  const toggle = (event: MouseEvent | KeyboardEvent) => {
    event.stopPropagation();
    setAll((shown) => !shown);
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    toggle(event);
  };
  const shown = all ? items : items.slice(0, SHOWN_FLAGS);
  const more = hidden.map((item) => item.text).join(' · ');
  return (
    <span
      className="flags flags--toggle"
      role="button"
      tabIndex={0}
      aria-expanded={all}
      onClick={toggle}
      onKeyDown={onKey}
    >
      {shown.map((item) => (
        <Tag key={item.key} item={item} />
      ))}
      {!all && (
        <span className="flag flag--more" title={more}>
          {`+${hidden.length}`}
        </span>
      )}
    </span>
  );
}
