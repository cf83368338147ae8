import { describe, expect, it } from 'vitest';
import { mapCredits, mapStyle, styleKey } from './map_styles';

describe('map styles', () => {
  it.each([
    ['city', 'light', 'city-light'],
    ['city', 'dark', 'city-dark'],
    ['satellite', 'light', 'satellite'],
    ['satellite', 'dark', 'satellite'],
  ] as const)('%s on a %s theme uses %s', (basemap, theme, key) => {
    expect(styleKey(basemap, theme)).toBe(key);
  });

  it('draws the city from the vector styles and the satellite from imagery with places on top', () => {
    expect(mapStyle('city-light')).toBe('https://tiles.openfreemap.org/styles/positron');
    expect(mapStyle('city-dark')).toBe('https://tiles.openfreemap.org/styles/dark');
    const satellite = mapStyle('satellite');
    if (typeof satellite === 'string') throw new Error('the satellite style is a style object');
    expect(satellite.version).toBe(8);
    expect(satellite.layers.map((layer) => [layer.id, 'source' in layer ? layer.source : null])).toEqual([
      ['base', 'base'],
      ['places', 'places'],
    ]);
    expect(satellite.sources).toEqual({
      base: {
        type: 'raster',
        tiles: ['https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}'],
        tileSize: 256,
        attribution: 'Imagery © Esri, Maxar, Earthstar Geographics',
      },
      places: {
        type: 'raster',
        tiles: [
          'https://server.arcgisonline.com/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}',
        ],
        tileSize: 256,
        attribution: 'Imagery © Esri, Maxar, Earthstar Geographics',
      },
    });
  });

  it('credits the city providers with links and the imagery as plain text', () => {
    expect(mapCredits('city').map((credit) => [credit.text, credit.href !== undefined])).toEqual([
      ['© OpenStreetMap contributors', true],
      ['© OpenMapTiles', true],
      ['© OpenFreeMap', true],
    ]);
    expect(mapCredits('satellite')).toEqual([{ text: 'Imagery © Esri, Maxar, Earthstar Geographics' }]);
  });
});
