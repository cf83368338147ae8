// Addresses of the cloud service and its portal. They are build settings:
// CMake hands them to Vite, and a development build falls back to the local
// cloud stand-in. Nothing else in the interface reads them from the environment.

const DEFAULT_CLOUD_BASE_URL = 'http://127.0.0.1:8731';
const DEFAULT_PORTAL_BASE_URL = 'https://portal.kalveron.com';

function baseUrl(configured: string | undefined, fallback: string): string {
  const text = (configured ?? '').trim().replace(/\/+$/, '');
  return text === '' ? fallback : text;
}

/** Base URL of the cloud service, without a trailing slash; calls go below "/api/v1/". */
export const CLOUD_BASE_URL = baseUrl(import.meta.env.VITE_CLOUD_BASE_URL, DEFAULT_CLOUD_BASE_URL);

/** Base URL of the cloud portal's pages, without a trailing slash. */
export const PORTAL_BASE_URL = baseUrl(import.meta.env.VITE_PORTAL_BASE_URL, DEFAULT_PORTAL_BASE_URL);
