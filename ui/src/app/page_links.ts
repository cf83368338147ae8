import { useSearchParams } from 'react-router';

// Addresses pages hand each other: the overview opening one drone's detail,
// the activity page opening on its notifications.

export const DRONE_PARAM = 'drone';
export const TAB_PARAM = 'tab';
export const NOTIFICATIONS_TAB = 'notifications';

export function overviewDronePath(uuid: string): string {
  return `/overview?${new URLSearchParams({ [DRONE_PARAM]: uuid }).toString()}`;
}

export const ACTIVITY_NOTIFICATIONS_PATH = `/activity?${TAB_PARAM}=${NOTIFICATIONS_TAB}`;

/** The drone whose detail the overview was asked to open, or null. */
export function useDroneParam(): string | null {
  const [params] = useSearchParams();
  const uuid = params.get(DRONE_PARAM);
  return uuid === null || uuid === '' ? null : uuid;
}

/** Whether the activity page was asked to open on its notifications. */
export function useNotificationsTab(): boolean {
  const [params] = useSearchParams();
  return params.get(TAB_PARAM) === NOTIFICATIONS_TAB;
}
