import { Copy } from 'lucide-react';
import type { ReactNode } from 'react';
import { useT } from '../i18n/language';
import { postToast } from './toast';

export interface CopyableValueProps {
  value: string;
  /** What the value is, as a label ("Address" when left out). */
  what?: string;
  /** What the button shows, the value itself when left out. */
  children?: ReactNode;
  className?: string;
}

async function writeClipboard(text: string): Promise<void> {
  if (navigator.clipboard === undefined) throw new Error('no clipboard');
  await navigator.clipboard.writeText(text);
}

/** A value that copies itself to the clipboard when clicked. */
export function CopyableValue({ value, what, children, className }: CopyableValueProps) {
  const t = useT();
  const label = what ?? t('copyAddress');
  const copy = () => {
    writeClipboard(value).then(
      () => postToast(t('copiedThis', { what: label })),
      () => postToast(t('copyFailed')),
    );
  };
  return (
    <button
      type="button"
      className={`copyable${className ? ` ${className}` : ''}`}
      title={t('copyThis', { what: label.toLowerCase() })}
      onClick={copy}
    >
      <span className="copyable__value">{children ?? value}</span>
      <Copy className="copyable__icon" size={13} aria-hidden="true" />
    </button>
  );
}
