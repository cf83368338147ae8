import { useEffect, useState } from 'react';
import { callCore, CoreError, type AppInfo } from '../core/bridge';
import { FleetPanel } from './FleetPanel';

type InfoState =
  | { kind: 'loading' }
  | { kind: 'ok'; info: AppInfo }
  | { kind: 'failed'; text: string };

function failureText(reason: unknown): string {
  return reason instanceof CoreError ? reason.message : String(reason);
}

function AppInfoPanel() {
  const [state, setState] = useState<InfoState>({ kind: 'loading' });

  useEffect(() => {
    let live = true;
    callCore<AppInfo>('app_info').then(
      (info) => live && setState({ kind: 'ok', info }),
      (reason: unknown) => live && setState({ kind: 'failed', text: failureText(reason) }),
    );
    return () => {
      live = false;
    };
  }, []);

  if (state.kind === 'loading') return <p className="panel__note">Asking the core…</p>;
  if (state.kind === 'failed') {
    return (
      <p className="panel__error" data-testid="app-info-error">
        {state.text}
      </p>
    );
  }
  const { info } = state;
  return (
    <dl className="facts">
      <dt>Name</dt>
      <dd data-testid="app-info-name">{info.name}</dd>
      <dt>Version</dt>
      <dd data-testid="app-info-version">{info.version}</dd>
      <dt>Platform</dt>
      <dd data-testid="app-info-platform">{info.platform}</dd>
      <dt>Store</dt>
      <dd data-testid="app-info-store">{String(info.store)}</dd>
    </dl>
  );
}

// Calls a command the core must refuse, to show an error crossing the bridge.
function FailingCall() {
  const [result, setResult] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const run = () => {
    setBusy(true);
    callCore<unknown>('discover_drone', {})
      .then(
        (value) => setResult(`unexpected answer: ${JSON.stringify(value)}`),
        (reason: unknown) => setResult(failureText(reason)),
      )
      .finally(() => setBusy(false));
  };

  return (
    <div className="panel__row">
      <button type="button" data-testid="call-failing" disabled={busy} onClick={run}>
        Call discover_drone without an address
      </button>
      {result !== null && (
        <output className="panel__error" data-testid="failing-result">
          {result}
        </output>
      )}
    </div>
  );
}

export function App() {
  return (
    <main className="shell">
      <h1 className="shell__title">KALVERON Vuvi</h1>
      <section className="panel">
        <h2 className="panel__title">Application</h2>
        <AppInfoPanel />
      </section>
      <section className="panel">
        <h2 className="panel__title">Fleet</h2>
        <FleetPanel />
      </section>
      <section className="panel">
        <h2 className="panel__title">Bridge check</h2>
        <FailingCall />
      </section>
    </main>
  );
}
