import { Loader2 } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useT } from '../../i18n/language';
import { CameraFeed, type PictureSize } from './camera_feed';

export interface CameraPictureProps {
  host: string;
  /** The drone says its camera is streaming. */
  cameraLive: boolean;
  /** Told the picture's size once the first one arrived. */
  onPicture?: (size: PictureSize) => void;
}

function sizeOf(image: HTMLImageElement | null): PictureSize | null {
  // A stream's first frame gives the image its size while the answer goes on.
  if (image === null || image.naturalWidth <= 0 || image.naturalHeight <= 0) return null;
  return { width: image.naturalWidth, height: image.naturalHeight };
}

/**
 * The drone's camera, straight from the drone as a plain image: hidden until
 * the first picture, with a spinner and, after the wait, why nothing shows.
 */
export function CameraPicture({ host, cameraLive, onPicture }: CameraPictureProps) {
  const t = useT();
  const image = useRef<HTMLImageElement>(null);
  const [feed] = useState(() => new CameraFeed(host, () => sizeOf(image.current)));
  const state = useSyncExternalStore(feed.subscribe, feed.getSnapshot, feed.getSnapshot);

  useEffect(() => {
    feed.start();
    return () => feed.stop();
  }, [feed]);

  useEffect(() => {
    if (state.picture !== null) onPicture?.(state.picture);
  }, [state.picture, onPicture]);

  // Taking the source away ends the stream's long request at once, not when the element is collected.
  useLayoutEffect(() => {
    const element = image.current;
    return () => element?.removeAttribute('src');
  }, []);

  const shown = state.picture !== null;
  return (
    <div className="camera-picture" data-mode={state.mode}>
      <img
        ref={image}
        className="camera-picture__image"
        src={state.src}
        alt=""
        hidden={!shown}
        referrerPolicy="no-referrer"
        onLoad={(event) => feed.loaded({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })}
        onError={() => feed.failed()}
      />
      {!shown && (
        <div className="camera-picture__wait" role="status">
          {state.waiting ? (
            <span className="camera-picture__title">{t(cameraLive ? 'camNoFrameTitle' : 'camIdleTitle')}</span>
          ) : (
            <Loader2 className="spin" size={28} aria-hidden="true" />
          )}
        </div>
      )}
    </div>
  );
}
