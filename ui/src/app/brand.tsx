import { usePreferences } from './preferences_context';

const MARK_FOR_LIGHT = 'brand/kalveron-mark.png';
const MARK_FOR_DARK = 'brand/kalveron-mark-light.png';

/** The brand mark in the ink of the theme shown. */
export function BrandMark({ size }: { size: number }) {
  const { resolved } = usePreferences();
  return (
    <img
      className="brand__mark"
      src={import.meta.env.BASE_URL + (resolved === 'dark' ? MARK_FOR_DARK : MARK_FOR_LIGHT)}
      width={size}
      height={size}
      alt=""
      draggable={false}
    />
  );
}

/** The word mark: "KALVERON" in bold, then "Vuvi", at 0.6 times the mark's size. */
export function WordMark({ markSize }: { markSize: number }) {
  return (
    <span className="brand__word" style={{ fontSize: markSize * 0.6 }}>
      <b className="brand__name">KALVERON</b> <span className="brand__product">Vuvi</span>
    </span>
  );
}
