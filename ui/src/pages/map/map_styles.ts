import type { StyleSpecification } from 'maplibre-gl';
import type { Basemap, ResolvedTheme } from '../../app/preferences';

// The two tile services the maps draw from; the window's content policy
// names the same hosts.
const OPENFREEMAP_STYLES = 'https://tiles.openfreemap.org/styles/';
const ESRI_SERVICES = 'https://server.arcgisonline.com/ArcGIS/rest/services/';

export const SATELLITE_ATTRIBUTION = 'Imagery © Esri, Maxar, Earthstar Geographics';

/** One style per key: the city follows the theme, the imagery does not. */
export type StyleKey = 'city-light' | 'city-dark' | 'satellite';

export function styleKey(basemap: Basemap, theme: ResolvedTheme): StyleKey {
  if (basemap === 'satellite') return 'satellite';
  return theme === 'dark' ? 'city-dark' : 'city-light';
}

function rasterSource(service: string) {
  return {
    type: 'raster' as const,
    tiles: [`${ESRI_SERVICES}${service}/MapServer/tile/{z}/{y}/{x}`],
    tileSize: 256,
    attribution: SATELLITE_ATTRIBUTION,
  };
}

const SATELLITE_STYLE: StyleSpecification = {
  version: 8,
  sources: {
    base: rasterSource('World_Imagery'),
    places: rasterSource('Reference/World_Boundaries_and_Places'),
  },
  layers: [
    { id: 'base', type: 'raster', source: 'base' },
    { id: 'places', type: 'raster', source: 'places' },
  ],
};

/** A vector style's address, or the imagery style itself. */
export function mapStyle(key: StyleKey): string | StyleSpecification {
  switch (key) {
    case 'city-light':
      return `${OPENFREEMAP_STYLES}positron`;
    case 'city-dark':
      return `${OPENFREEMAP_STYLES}dark`;
    case 'satellite':
      return SATELLITE_STYLE;
  }
}

export interface Credit {
  text: string;
  /** The provider's page; absent for plain text. */
  href?: string;
}

const CITY_CREDITS: readonly Credit[] = [
  { text: '© OpenStreetMap contributors', href: 'https://www.openstreetmap.org/copyright' },
  { text: '© OpenMapTiles', href: 'https://openmaptiles.org/' },
  { text: '© OpenFreeMap', href: 'https://openfreemap.org/' },
];

const SATELLITE_CREDITS: readonly Credit[] = [{ text: SATELLITE_ATTRIBUTION }];

/** The credits line at the foot of the map, in place of the widget's own. */
export function mapCredits(basemap: Basemap): readonly Credit[] {
  return basemap === 'satellite' ? SATELLITE_CREDITS : CITY_CREDITS;
}
