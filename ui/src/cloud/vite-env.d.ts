// Build settings the cloud client reads (set by CMake through Vite's environment).
interface ImportMetaEnv {
  readonly VITE_CLOUD_BASE_URL?: string;
  readonly VITE_PORTAL_BASE_URL?: string;
}
