import { useCallback, useEffect, useState } from 'react';
import { dropExpired, NO_OVERRIDES, OVERRIDE_CHECK_MS, setOverride, type FieldOverrides, type FieldPatch } from './field_overrides';

export interface FieldOverridesHandle {
  overrides: FieldOverrides;
  /** Shows `fields` on the drone for the next 20 s. */
  override: (uuid: string, fields: FieldPatch) => void;
}

/** The page's field overrides; while any exist, expired ones go every 2.5 s. */
export function useFieldOverrides(): FieldOverridesHandle {
  const [overrides, setOverrides] = useState<FieldOverrides>(NO_OVERRIDES);
  const any = overrides.size > 0;

  useEffect(() => {
    if (!any) return undefined;
    const timer = setInterval(() => setOverrides((current) => dropExpired(current, Date.now())), OVERRIDE_CHECK_MS);
    return () => clearInterval(timer);
  }, [any]);

  const override = useCallback((uuid: string, fields: FieldPatch) => {
    setOverrides((current) => setOverride(current, uuid, fields, Date.now()));
  }, []);

  return { overrides, override };
}
