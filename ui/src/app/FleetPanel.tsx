import { useEffect, useState } from 'react';
import { callCore, CoreError } from '../core/bridge';
import type { FleetScan } from '../core/discovery';

// How often the preview asks the core for the fleet.
export const FLEET_SWEEP_MS = 10_000;

type FleetState = { kind: 'scanning' } | { kind: 'ok'; scan: FleetScan } | { kind: 'failed'; text: string };

// A plain list of what the fleet scan finds, until the real overview exists.
export function FleetPanel() {
  const [state, setState] = useState<FleetState>({ kind: 'scanning' });

  useEffect(() => {
    let live = true;
    let busy = false; // a slow scan is never overlapped by the next one
    const sweep = () => {
      if (busy) return;
      busy = true;
      callCore<FleetScan>('list_drones', { extraCidrs: [] })
        .then(
          (scan) => live && setState({ kind: 'ok', scan }),
          (reason: unknown) =>
            live && setState({ kind: 'failed', text: reason instanceof CoreError ? reason.message : String(reason) }),
        )
        .finally(() => {
          busy = false;
        });
    };
    sweep();
    const timer = setInterval(sweep, FLEET_SWEEP_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  if (state.kind === 'scanning') return <p className="panel__note">Scanning the networks…</p>;
  if (state.kind === 'failed') return <p className="panel__error">{state.text}</p>;
  const { drones, subnets } = state.scan;
  return (
    <>
      <p className="panel__note" data-testid="fleet-summary">
        {drones.length} drones on {subnets.join(', ') || 'no networks'}
      </p>
      <table className="fleet" data-testid="fleet-table">
        <thead>
          <tr>
            <th>Identity key</th>
            <th>Routes</th>
            <th>Last seen</th>
          </tr>
        </thead>
        <tbody>
          {drones.map((drone) => (
            <tr key={drone.hkey}>
              <td className="fleet__key">{drone.hkey}</td>
              <td>
                {drone.routes.map((route) => (
                  <div key={route.address}>
                    {route.address} · {route.iface || '—'} · {route.medium} · {route.latency_ms} ms
                  </div>
                ))}
              </td>
              <td>{drone.last_seen_s === 0 ? 'now' : `${drone.last_seen_s} s ago`}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}
