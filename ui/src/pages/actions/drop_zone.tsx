import { FileUp } from 'lucide-react';
import { useRef, useState } from 'react';
import { useT } from '../../i18n/language';
import { ACCEPT_ATTRIBUTE } from './settings_file';

/** A place to drop a settings file on, or to click for the file chooser; only the first file counts. */
export function DropZone({ onFile, error }: { onFile: (file: File) => void; error: string | null }) {
  const t = useT();
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  return (
    <div className="drop-zone__wrap">
      <button
        type="button"
        className={`drop-zone${over ? ' drop-zone--over' : ''}`}
        onClick={() => input.current?.click()}
        onDragEnter={(event) => {
          event.preventDefault();
          setOver(true);
        }}
        onDragOver={(event) => {
          event.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(event) => {
          event.preventDefault();
          setOver(false);
          const file = event.dataTransfer.files[0];
          if (file !== undefined) onFile(file);
        }}
      >
        <FileUp size={16} aria-hidden="true" />
        <span>{t('dropHere')}</span>
      </button>
      <input
        ref={input}
        type="file"
        className="drop-zone__input"
        accept={ACCEPT_ATTRIBUTE}
        tabIndex={-1}
        aria-hidden="true"
        onChange={(event) => {
          const file = event.target.files?.[0];
          // The same file chosen again must count again.
          event.target.value = '';
          if (file !== undefined) onFile(file);
        }}
      />
      {error !== null && (
        <div className="drop-zone__error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}
