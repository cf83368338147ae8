import { OverlayFrame, type OverlayFrameProps } from './overlay_frame';

export type DrawerProps = OverlayFrameProps;

/** A panel sliding in from the right edge; render it only while it is open. */
export function Drawer(props: DrawerProps) {
  return <OverlayFrame block="drawer" box="panel" {...props} />;
}
