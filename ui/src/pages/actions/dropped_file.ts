// A settings file the operator dropped or chose: checked by name, then read.

import { acceptedFileName, ACCEPTED_EXTENSIONS, readSettingsFile } from './settings_file';
import type { SettingValues } from './setting_values';
import type { TFunction } from '../../i18n/translate';

export type DroppedFile = { ok: true; name: string; values: SettingValues } | { ok: false; error: string };

export async function readDroppedFile(t: TFunction, file: Pick<File, 'name' | 'text'>): Promise<DroppedFile> {
  if (!acceptedFileName(file.name)) return { ok: false, error: t('badFileType', { list: ACCEPTED_EXTENSIONS.join(', ') }) };
  let values: SettingValues = {};
  try {
    values = readSettingsFile(await file.text(), file.name);
  } catch {
    // An unreadable file holds no settings.
  }
  if (Object.keys(values).length === 0) return { ok: false, error: t('noSettingsInFile', { name: file.name }) };
  return { ok: true, name: file.name, values };
}
