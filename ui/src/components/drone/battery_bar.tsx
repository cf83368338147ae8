import type { DroneRecord } from '../../fleet/drone_record';
import { useT } from '../../i18n/language';
import './drone.css';

export type BatteryTone = 'ok' | 'warn' | 'crit';

/** The table's bar: green from 60, amber from 35, red below. */
export function batteryCellTone(percent: number): BatteryTone {
  if (percent >= 60) return 'ok';
  return percent >= 35 ? 'warn' : 'crit';
}

/** The card's meter knows only two tones: green above 60, amber otherwise. */
export function batteryMeterTone(percent: number): BatteryTone {
  return percent > 60 ? 'ok' : 'warn';
}

function clampPercent(value: number): number {
  return Math.min(100, Math.max(0, value));
}

function Bar({ percent, tone }: { percent: number; tone: BatteryTone }) {
  return (
    <span className="battery-bar" aria-hidden="true">
      <span className={`battery-bar__fill battery-bar__fill--${tone}`} style={{ width: `${clampPercent(percent)}%` }} />
    </span>
  );
}

/** The fleet table's battery cell: the percentage and a bar, or "—" with why. */
export function BatteryCell({ record }: { record: DroneRecord }) {
  const t = useT();
  if (record.battery === null) {
    const why = record.packAttached === false ? t('noPack') : t('batteryUnknown');
    return (
      <span className="battery-cell battery-cell--none" title={why}>
        —
      </span>
    );
  }
  const percent = Math.round(record.battery);
  return (
    <span className="battery-cell">
      <span className="battery-cell__value">{percent}%</span>
      <Bar percent={percent} tone={batteryCellTone(percent)} />
    </span>
  );
}

/** A card's battery meter with its percentage ("—%" when unknown; the bar then reads empty). */
export function BatteryMeter({ value }: { value: number | null }) {
  const percent = value === null ? 0 : Math.round(value);
  return (
    <span className="battery-meter">
      <Bar percent={percent} tone={batteryMeterTone(percent)} />
      <span className="battery-meter__value">{value === null ? '—' : percent}%</span>
    </span>
  );
}
