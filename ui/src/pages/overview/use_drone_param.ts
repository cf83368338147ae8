import { useEffect } from 'react';
import { useSearchParams } from 'react-router';
import { DRONE_PARAM } from '../../app/page_links';

/**
 * Opens the drawer of the drone the address names (the top-bar search and
 * the map card send `?drone=`), then takes the parameter off the address
 * without a new history entry.
 */
export function useDroneParam(open: (uuid: string) => void): void {
  const [params, setParams] = useSearchParams();
  const uuid = params.get(DRONE_PARAM);
  useEffect(() => {
    if (uuid === null) return;
    if (uuid !== '') open(uuid);
    setParams(
      (current) => {
        const next = new URLSearchParams(current);
        next.delete(DRONE_PARAM);
        return next;
      },
      { replace: true },
    );
  }, [uuid, open, setParams]);
}
