import { Maximize2, Minimize2, WifiOff } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { Modal } from '../../components/modal';
import { hasCore } from '../../core/bridge';
import { demoTerminalFor } from '../../fleet/demo_fleet';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import type { PictureSize } from './camera_feed';
import { CameraPicture } from './camera_picture';
import { measured, NO_VALUE } from './detail_values';
import { FeedPlaceholder } from './feed_placeholder';
import { feedSubtitle, feedView, type LiveVideoRequest } from './live_feed';
import './drone.css';

// An Escape this soon after full screen ended was the one that ended it.
const ESCAPE_AFTER_FULLSCREEN_MS = 300;

export interface LiveVideoDialogProps {
  request: LiveVideoRequest;
  /** The page's fleet list; the dialog follows its drone there. */
  fleet: readonly DroneRecord[];
  names: Names;
  onClose: () => void;
  /** Whether camera hosts can be asked (the core is there); the demonstration fleet's cannot. */
  camerasReachable?: boolean;
}

function HeadUp({ record }: { record: DroneRecord | undefined }) {
  const t = useT();
  const battery = record?.battery ?? null;
  const parts = [
    `${t('altitude')} ${measured(record?.altitudeM ?? null)} m`,
    `${t('speed')} ${measured(record?.speedMs ?? null)} m/s`,
    `${t('colBattery')} ${battery === null ? NO_VALUE : `${Math.round(battery)}%`}`,
  ];
  return (
    <div className="live-video__hud mono">
      {parts.map((part) => (
        <span key={part}>{part}</span>
      ))}
    </div>
  );
}

/** Full screen of one element; Escape in full screen leaves it without closing the dialog. */
function useFullscreen() {
  const area = useRef<HTMLDivElement>(null);
  const [full, setFull] = useState(false);

  useEffect(() => {
    let leftAt = Number.NEGATIVE_INFINITY;
    let wasFull = false;
    const onChange = () => {
      const now = document.fullscreenElement != null && document.fullscreenElement === area.current;
      if (wasFull && !now) leftAt = performance.now();
      wasFull = now;
      setFull(now);
    };
    // Ahead of the dialog's own Escape: the dialog stays open whether the
    // engine ends full screen before or after this key reaches the page.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (document.fullscreenElement != null) {
        event.preventDefault();
        void document.exitFullscreen?.().catch(() => undefined);
      } else if (performance.now() - leftAt < ESCAPE_AFTER_FULLSCREEN_MS) {
        event.preventDefault();
      }
    };
    document.addEventListener('fullscreenchange', onChange);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('fullscreenchange', onChange);
      window.removeEventListener('keydown', onKey, true);
      // Closing the dialog leaves full screen.
      const element = area.current;
      if (element !== null && document.fullscreenElement != null && element.contains(document.fullscreenElement)) {
        void document.exitFullscreen?.().catch(() => undefined);
      }
    };
  }, []);

  const toggle = useCallback(() => {
    const element = area.current;
    if (element === null) return;
    if (document.fullscreenElement != null) void document.exitFullscreen?.().catch(() => undefined);
    else void element.requestFullscreen?.().catch(() => undefined);
  }, []);

  return { area, full, toggle };
}

/** "Live video": the drone's camera (or its stand-in), a head-up line and full screen. */
export function LiveVideoDialog({ request, fleet, names, onClose, camerasReachable = hasCore() }: LiveVideoDialogProps) {
  const t = useT();
  const record = fleet.find((candidate) => candidate.uuid === request.uuid);
  const terminal = !camerasReachable && record !== undefined && request.kind === 'starlink' ? demoTerminalFor(record.id) : undefined;
  const name = record === undefined ? '' : displayName(record, names);
  const sub = feedSubtitle(t, request, record, name, terminal);
  const view = feedView(request, record, terminal, camerasReachable);
  const { area, full, toggle } = useFullscreen();
  const [picture, setPicture] = useState<PictureSize | null>(null);

  const shape: CSSProperties | undefined =
    view.kind === 'camera' && picture !== null ? { aspectRatio: `${picture.width} / ${picture.height}` } : undefined;

  return (
    <Modal title={t('liveVideo')} sub={sub ?? undefined} onClose={onClose} className="live-video">
      <div ref={area} className={`live-video__area${full ? ' live-video__area--full' : ''}`} style={shape}>
        {view.kind === 'lost' && (
          <div className="live-video__lost" role="status">
            <WifiOff size={28} aria-hidden="true" />
            <span>{t('feedLost')}</span>
          </div>
        )}
        {view.kind === 'camera' && (
          <CameraPicture key={view.host} host={view.host} cameraLive={record?.cameraLive ?? false} onPicture={setPicture} />
        )}
        {view.kind === 'placeholder' && <FeedPlaceholder headingDeg={record?.headingDeg ?? null} speedMs={record?.speedMs ?? null} />}
        <HeadUp record={record} />
        <button type="button" className="button live-video__full" onClick={toggle}>
          {full ? <Minimize2 size={15} aria-hidden="true" /> : <Maximize2 size={15} aria-hidden="true" />}
          {t(full ? 'exitFullscreen' : 'enterFullscreen')}
        </button>
      </div>
    </Modal>
  );
}
