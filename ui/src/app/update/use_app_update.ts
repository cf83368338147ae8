import { useEffect, useState, useSyncExternalStore } from 'react';
import { callCore, hasCore, type AppInfo } from '../../core/bridge';
import { hasHost, hostUpdater } from '../../core/host';
import { UpdateController, type UpdatePhase } from './update_controller';

export const UPDATE_CHECK_MS = 90_000;

// Asked once per run: where the application came from does not change.
let storeAnswer: Promise<boolean> | null = null;
function fromStore(): Promise<boolean> {
  storeAnswer ??= callCore<AppInfo>('app_info').then(
    (info) => info.store === true,
    () => false,
  );
  return storeAnswer;
}

function makeController(): UpdateController {
  return new UpdateController({
    check: () => hostUpdater.check(),
    download: (onEvent) => hostUpdater.download(onEvent),
    install: () => hostUpdater.install(),
    restart: () => callCore('restart_app'),
    fromStore,
  });
}

const NO_UPDATES: UpdatePhase = { kind: 'none' };
const noSubscription = () => () => {};

export interface AppUpdate {
  phase: UpdatePhase;
  restart(): void;
}

/**
 * The update state while the application layout is shown: checks when it
 * opens, every 90 s, when the window gains focus and when it becomes visible.
 * Only in the desktop program.
 */
export function useAppUpdate(): AppUpdate {
  const [controller] = useState(() => (hasCore() && hasHost() ? makeController() : null));
  const phase = useSyncExternalStore(controller?.subscribe ?? noSubscription, controller?.getPhase ?? (() => NO_UPDATES));

  useEffect(() => {
    if (controller === null) return undefined;
    const check = () => void controller.check();
    const onVisibility = () => {
      if (document.visibilityState === 'visible') check();
    };
    check();
    const timer = setInterval(check, UPDATE_CHECK_MS);
    window.addEventListener('focus', check);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', check);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [controller]);

  return { phase, restart: () => void controller?.restartToUpdate() };
}
