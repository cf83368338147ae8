import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { LanguageProvider } from '../i18n/language';
import { ActionMenu } from './action_menu';
import { Drawer } from './drawer';
import { DropdownList } from './dropdown_list';
import { Modal } from './modal';

function Screen({ modal, drawer }: { modal: boolean; drawer: boolean }) {
  const [modalOpen, setModalOpen] = useState(modal);
  const [drawerOpen, setDrawerOpen] = useState(drawer);
  const [choice, setChoice] = useState('a');
  return (
    <LanguageProvider>
      <button type="button">outside</button>
      {drawerOpen && (
        <Drawer title="Drawer" onClose={() => setDrawerOpen(false)}>
          <p>text</p>
          <button type="button">drawer action</button>
        </Drawer>
      )}
      {modalOpen && (
        <Modal title="Dialog" onClose={() => setModalOpen(false)}>
          <input aria-label="hidden field" hidden />
          <input aria-label="name" />
          <DropdownList
            label="choice"
            value={choice}
            onChange={setChoice}
            options={[
              { value: 'a', label: 'A' },
              { value: 'b', label: 'B' },
            ]}
          />
        </Modal>
      )}
    </LanguageProvider>
  );
}

const overflow = () => document.documentElement.style.overflow;

describe('dialogs and drawers', () => {
  afterEach(() => {
    cleanup();
    document.documentElement.style.overflow = '';
  });

  it('focuses the first visible control, and gives the focus back on close', () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>open</button>
          {open && (
            <Modal title="Dialog" onClose={() => setOpen(false)}>
              <input aria-label="hidden field" hidden />
              <input aria-label="name" />
            </Modal>
          )}
        </>
      );
    }
    render(<Opener />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('name'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('keeps the page locked until the last of them closes; Escape closes the topmost only', () => {
    document.documentElement.style.overflow = 'scroll';
    render(<Screen modal drawer />);
    expect(overflow()).toBe('hidden');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByText('Dialog')).toBeNull();
    expect(screen.getByText('Drawer')).toBeTruthy();
    expect(overflow()).toBe('hidden');
    fireEvent.mouseDown(document.querySelector('.drawer')!);
    expect(screen.queryByText('Drawer')).toBeNull();
    expect(overflow()).toBe('scroll');
  });

  it('keeps Tab inside the topmost dialog, both ways, and brings a stray focus back in', () => {
    render(<Screen modal drawer />);
    const dialog = screen.getByRole('dialog', { name: 'Dialog' });
    const close = within(dialog).getByRole('button', { name: 'Close' });
    const list = within(dialog).getByRole('combobox', { name: 'choice' });
    const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });

    // The hidden field is no stop: the name field is the first control of the body.
    expect(document.activeElement).toBe(screen.getByLabelText('name'));
    list.focus();
    tab();
    expect(document.activeElement).toBe(close);
    tab(true);
    expect(document.activeElement).toBe(list);
    // A stop in the middle is left to the browser.
    screen.getByLabelText('name').focus();
    expect(tab()).toBe(true);
    expect(document.activeElement).toBe(screen.getByLabelText('name'));

    // Neither the page behind nor the drawer under the dialog keeps the focus.
    screen.getByRole('button', { name: 'outside' }).focus();
    tab();
    expect(document.activeElement).toBe(close);
    screen.getByRole('button', { name: 'drawer action' }).focus();
    tab(true);
    expect(document.activeElement).toBe(list);

    // Once the dialog closes, the drawer keeps its own Tab inside.
    fireEvent.keyDown(document, { key: 'Escape' });
    const drawerClose = within(screen.getByRole('dialog', { name: 'Drawer' })).getByRole('button', { name: 'Close' });
    screen.getByRole('button', { name: 'drawer action' }).focus();
    tab();
    expect(document.activeElement).toBe(drawerClose);
  });

  it('names each box by its title, text or a control showing it', () => {
    render(
      <Drawer title={<button type="button">Ridge 4</button>} onClose={() => {}}>
        <p>text</p>
      </Drawer>,
    );
    expect(screen.getByRole('dialog', { name: 'Ridge 4' })).toBeTruthy();
  });

  it('leaves the dialog open when Escape closes its open list', () => {
    render(<Screen modal drawer={false} />);
    fireEvent.click(screen.getByRole('combobox', { name: 'choice' }));
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('listbox'), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByText('Dialog')).toBeTruthy();
  });
});

describe('menus', () => {
  afterEach(cleanup);

  it('keeps one menu or list open at a time, and closes on an outside press or a resize', () => {
    render(
      <>
        <button type="button">elsewhere</button>
        <ActionMenu label="first" items={[{ kind: 'item', key: 'x', label: 'Do X', onSelect: () => {} }]} />
        <ActionMenu label="second" items={[{ kind: 'item', key: 'y', label: 'Do Y', onSelect: () => {} }]} />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'first' }));
    expect(screen.getByText('Do X')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'second' }));
    expect(screen.queryByText('Do X')).toBeNull();
    expect(screen.getByText('Do Y')).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('elsewhere'));
    expect(screen.queryByText('Do Y')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'first' }));
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(screen.queryByText('Do X')).toBeNull();
  });
});
