import { OverlayFrame, type OverlayFrameProps } from './overlay_frame';

export { CLOSE_LABEL } from './overlay_frame';

export type ModalProps = OverlayFrameProps;

/** A dialog over the page; render it only while it is open. */
export function Modal(props: ModalProps) {
  return <OverlayFrame block="modal" box="box" {...props} />;
}
