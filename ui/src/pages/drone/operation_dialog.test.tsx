import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import { LanguageProvider } from '../../i18n/language';
import type { DroneOp } from './drone_ops';
import { OperationDialog } from './operation_dialog';

function Frame({ children }: { children: ReactNode }) {
  return <LanguageProvider>{children}</LanguageProvider>;
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function drone(n: number, changes: Partial<DroneRecord> = {}): DroneRecord {
  return droneFixture({ uuid: String(n).repeat(32), id: `D${n}`, name: `Drone-${n}`, ...changes });
}

function open(op: DroneOp, fleet: DroneRecord[], busy = false) {
  const onConfirm = vi.fn();
  const onClose = vi.fn();
  const view = (list: DroneRecord[], working: boolean) => (
    <Frame>
      <OperationDialog
        op={op}
        ids={fleet.map((record) => record.uuid)}
        fleet={list}
        names={{}}
        busy={working}
        onConfirm={onConfirm}
        onClose={onClose}
      />
    </Frame>
  );
  const result = render(view(fleet, busy));
  const dialog = screen.getByRole('dialog');
  const confirm = within(dialog).getAllByRole('button').at(-1) as HTMLButtonElement;
  const box = (name: string) => within(dialog).getByRole('checkbox', { name }) as HTMLInputElement;
  return { dialog, confirm, box, onConfirm, onClose, rerender: (list: DroneRecord[], working = busy) => result.rerender(view(list, working)) };
}

describe('operation dialog', () => {
  it('unlocking three drones: only the locked one is ticked; its password is read once and leaves the page', () => {
    const fleet = [drone(1, { password: false }), drone(2), drone(3, { uiUnlocked: false })];
    const { dialog, confirm, box, onConfirm } = open('passwordUnlock', fleet);
    expect(screen.getByText('Applies to 1 drone')).toBeTruthy();
    expect(within(dialog).getByText('No password set')).toBeTruthy();
    expect(within(dialog).getByText('Already unlocked')).toBeTruthy();
    expect([box('Drone-1'), box('Drone-2'), box('Drone-3')].map((b) => [b.checked, b.disabled])).toEqual([
      [false, true],
      [false, true],
      [true, false],
    ]);

    const field = within(dialog).getByLabelText('Password') as HTMLInputElement;
    expect(field.type).toBe('password');
    expect(document.activeElement).toBe(field);
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' hunter2-secret ' } });
    expect(confirm.disabled).toBe(false);
    // The text never becomes an attribute.
    expect(document.body.innerHTML).not.toContain('hunter2-secret');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Show password' }));
    expect(field.type).toBe('text');

    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith({ op: 'passwordUnlock', ids: [fleet[2]!.uuid], ttlMin: 0, password: 'hunter2-secret' });
    expect(field.value).toBe('');
    expect(confirm.disabled).toBe(true);
  });

  it('setting a password says what it is for; Enter confirms', () => {
    const { dialog, onConfirm } = open('passwordSet', [drone(1)]);
    expect(within(dialog).getByText('Unlocks the on-device UI and is required before a public address')).toBeTruthy();
    const field = within(dialog).getByLabelText('New password');
    fireEvent.change(field, { target: { value: 'abc' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onConfirm).toHaveBeenCalledWith(expect.objectContaining({ op: 'passwordSet', password: 'abc' }));
  });

  it('a public address on a drone without Helmor: a warning row and the line about port 8080', () => {
    const fleet = [drone(1, { modules: ['drovik'] }), drone(2, { uiUnlocked: false }), drone(3)];
    const { dialog } = open('pubOpen', fleet);
    expect(within(dialog).getByText('No Helmor on this drone').closest('.op-row')?.className).toContain('op-row--warning');
    expect(within(dialog).getByText(/served by Helmor on port 8080/)).toBeTruthy();
    expect(within(dialog).getByText('Unlock password for this drone through Helmor UI')).toBeTruthy();
    expect(within(dialog).getByText('Anyone with the link can see and fly this drone.')).toBeTruthy();
  });

  it.each<[string, (dialog: HTMLElement) => void, number]>([
    ['Auto-off left off sends no lifetime', () => {}, 0],
    [
      'Auto-off with the field emptied sends 60 minutes',
      (dialog) => {
        fireEvent.click(within(dialog).getByRole('switch', { name: 'Auto-off' }));
        fireEvent.change(within(dialog).getByRole('spinbutton'), { target: { value: '' } });
      },
      60,
    ],
    [
      'Auto-off with 45 minutes',
      (dialog) => {
        fireEvent.click(within(dialog).getByRole('switch', { name: 'Auto-off' }));
        fireEvent.change(within(dialog).getByRole('spinbutton'), { target: { value: '45' } });
      },
      45,
    ],
  ])('%s', (_, act, ttlMin) => {
    const { dialog, confirm, onConfirm } = open('pubOpen', [drone(1)]);
    expect(within(dialog).getByText('the address stays open')).toBeTruthy();
    act(dialog);
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith({ op: 'pubOpen', ids: [drone(1).uuid], ttlMin, password: null });
  });

  it('select-all ticks every drone that can take part and unticks them all', () => {
    const fleet = [drone(1), drone(2), drone(3, { status: 'offline' })];
    const { dialog, confirm, box } = open('reboot', fleet);
    const all = box('Select all');
    expect(all.checked).toBe(true);
    fireEvent.click(box('Drone-1'));
    expect(all.checked).toBe(false);
    expect(all.indeterminate).toBe(true);
    expect(screen.getByText('Applies to 1 drone')).toBeTruthy();
    // A half-ticked box ticks them all; a ticked one unticks them all.
    fireEvent.click(all);
    expect(screen.getByText('Applies to 2 drones')).toBeTruthy();
    fireEvent.click(all);
    expect(screen.getByText('Applies to 0 drones')).toBeTruthy();
    expect(confirm.disabled).toBe(true);
    fireEvent.click(all);
    expect([box('Drone-1').checked, box('Drone-2').checked, box('Drone-3').checked]).toEqual([true, true, false]);
    expect(within(dialog).getByText('Offline')).toBeTruthy();
  });

  it('a drone that stops being eligible no longer counts, though its box was ticked', () => {
    const fleet = [drone(1), drone(2)];
    const { rerender, confirm, onConfirm } = open('shutdown', fleet);
    expect(screen.getByText('Applies to 2 drones')).toBeTruthy();
    rerender([drone(1), drone(2, { status: 'offline' })]);
    expect(screen.getByText('Applies to 1 drone')).toBeTruthy();
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith(expect.objectContaining({ ids: [drone(1).uuid] }));
  });

  it.each<[DroneOp, Partial<DroneRecord>, string, boolean]>([
    ['sdLock', { sdLocked: false }, 'The device reboots to apply this', false],
    ['shutdown', {}, 'A drone that is shut down cannot be reached from Vuvi again', true],
    ['passwordClear', {}, 'The on-device UI becomes open to anyone on the route', true],
  ])('%s: the closing line and the confirm button', (op, changes, line, danger) => {
    const { dialog, confirm } = open(op, [drone(1, changes)]);
    expect(within(dialog).getByText(line)).toBeTruthy();
    expect(confirm.className.includes('button--danger')).toBe(danger);
  });

  it('while the runner works: the 40-second line, no cancelling, no closing', () => {
    const { dialog, confirm, onClose, rerender } = open('sdUnlock', [drone(1)]);
    rerender([drone(1)], true);
    expect(within(dialog).getByText('Rebooting and verifying the SD state — usually about 40 seconds')).toBeTruthy();
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' }) as HTMLButtonElement;
    expect(cancel.disabled).toBe(true);
    expect(confirm.disabled).toBe(true);
    expect(confirm.getAttribute('aria-busy')).toBe('true');
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(onClose).not.toHaveBeenCalled();
  });

  // The fleet shows the result before the runner has finished with it: the
  // dialog keeps what was confirmed until it closes.
  it.each<[DroneOp, Partial<DroneRecord>, Partial<DroneRecord>, string, string]>([
    ['sdLock', { sdLocked: false }, { sdLocked: true }, 'Lock SD card', 'Rebooting and verifying the SD state — usually about 40 seconds'],
    ['sdUnlock', { sdLocked: true }, { sdLocked: false }, 'Unlock SD card', 'Rebooting and verifying the SD state — usually about 40 seconds'],
    ['pubOpen', {}, { pubAddr: 'relay.example' }, 'Generate public address', 'Anyone with the link can see and fly this drone.'],
    ['shutdown', {}, { status: 'offline' }, 'Shut down', 'A drone that is shut down cannot be reached from Vuvi again'],
  ])('%s: while the runner works the rows, the count and the lines stay as confirmed', (op, before, after, label, line) => {
    const fleet = [drone(1, before), drone(2, before)];
    const { dialog, confirm, box, rerender, onConfirm } = open(op, fleet);
    fireEvent.click(box('Drone-2'));
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith(expect.objectContaining({ ids: [fleet[0]!.uuid] }));

    // Both drones now read the new state, one of them mid-way through the run.
    rerender([drone(1, after), drone(2, after)], true);
    expect(screen.getByText('Applies to 1 drone')).toBeTruthy();
    expect(within(dialog).getByText(line)).toBeTruthy();
    expect([box('Drone-1').checked, box('Drone-2').checked]).toEqual([true, false]);
    expect(within(dialog).getAllByText(label, { selector: '.op-row__why' })).toHaveLength(2);
    expect(within(dialog).queryByText('Already so')).toBeNull();

    // Once the runner is done, the live fleet shows again.
    rerender([drone(1, after), drone(2, after)], false);
    expect(screen.getByText('Applies to 0 drones')).toBeTruthy();
    expect(within(dialog).queryByText(line)).toBeNull();
  });
});
