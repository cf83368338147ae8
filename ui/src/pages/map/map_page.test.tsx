import { act, cleanup, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences_context';
import { LanguageProvider } from '../../i18n/language';
import { MapPage } from './map_page';

// Where the map starts in the document; jsdom lays nothing out.
let mapTop = 0;
// The page's size watcher, called by hand.
let pageResized: (() => void) | null = null;

function openPage(top: number) {
  mapTop = top;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const at = this.classList.contains('map-widget') ? mapTop - window.scrollY : 0;
    return { x: 0, y: at, top: at, left: 0, right: 0, bottom: at, width: 0, height: 0, toJSON: () => ({}) };
  });
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter>
          <MapPage />
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
}

const mapHeight = () => document.querySelector<HTMLElement>('.map-widget')?.style.height;

function resizeTo(height: number) {
  act(() => {
    window.innerHeight = height;
    window.dispatchEvent(new Event('resize'));
  });
}

const startHeight = window.innerHeight;
beforeEach(() => {
  localStorage.clear();
  window.innerHeight = 800;
  pageResized = null;
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: () => void) {
        pageResized = callback;
      }
      observe() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  window.innerHeight = startHeight;
  window.scrollY = 0;
});

describe('map page', () => {
  // The top bar, the page's top margin, the page head and its gap take 156 px above the map as planned.
  it.each<[string, number, number, string]>([
    ['in the browser, as planned', 156, 800, '604px'],
    ['under the desktop title bar', 190, 800, '570px'],
    ['under the title bar, with a page head 3 px taller', 193, 800, '567px'],
    ['under the title bar and a strip above the frame', 230, 800, '530px'],
    ['never more than the room planned around it allows', 120, 800, '604px'],
    ['in a low window, where the page scrolls instead', 190, 420, '240px'],
  ])('%s: the map fills the window below the page head', (_, top, inner, height) => {
    window.innerHeight = inner;
    openPage(top);
    expect(mapHeight()).toBe(height);
  });

  it('follows the window, wherever the document was scrolled to, and the page head growing', () => {
    openPage(190);
    window.scrollY = 50;
    resizeTo(1000);
    expect(mapHeight()).toBe('770px');
    resizeTo(600);
    expect(mapHeight()).toBe('370px');
    mapTop = 211; // the subtitle took a second line
    act(() => pageResized?.());
    expect(mapHeight()).toBe('349px');
  });
});
