import { act, cleanup, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences_context';
import { LanguageProvider } from '../../i18n/language';
import { MapPage } from './map_page';

/** The map page inside a frame that starts `top` pixels down the document (title bar and more). */
function openPage(top: number | null) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const at = this.classList.contains('app-layout') && top !== null ? top - window.scrollY : 0;
    return { x: 0, y: at, top: at, left: 0, right: 0, bottom: at, width: 0, height: 0, toJSON: () => ({}) };
  });
  const page = (
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter>
          <MapPage />
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>
  );
  render(top === null ? page : <div className="app-layout">{page}</div>);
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
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.innerHeight = startHeight;
  window.scrollY = 0;
});

describe('map page', () => {
  it.each<[string, number | null, number, string]>([
    ['outside the frame', null, 800, '604px'],
    ['in the browser (no title bar)', 0, 800, '604px'],
    ['under the desktop title bar', 34, 800, '570px'],
    ['under the title bar and a strip above the frame', 74, 800, '530px'],
    ['in a low window, where the page scrolls instead', 34, 420, '240px'],
  ])('%s: the map fills the window below the page head', (_, top, inner, height) => {
    window.innerHeight = inner;
    openPage(top);
    expect(mapHeight()).toBe(height);
  });

  it('follows the window, wherever the document was scrolled to', () => {
    openPage(34);
    window.scrollY = 50;
    resizeTo(1000);
    expect(mapHeight()).toBe('770px');
    resizeTo(600);
    expect(mapHeight()).toBe('370px');
  });
});
