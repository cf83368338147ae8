import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes } from 'react-router';
import { PreferencesProvider } from '../../app/preferences_context';
import { AuthError } from '../../cloud/cloud_errors';
import { LanguageProvider } from '../../i18n/language';
import { LoginPage } from './login_page';
import { RegisterPage } from './register_page';

const account = vi.hoisted(() => ({
  signIn: vi.fn<(email: string, password: string, remember: boolean) => Promise<void>>(),
  register: vi.fn<(email: string, password: string) => Promise<string>>(),
  verifyEmail: vi.fn<(email: string, password: string, code: string) => Promise<void>>(),
}));

vi.mock('../../cloud/session', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../cloud/session')>()),
  ...account,
}));

function renderAt(path: string) {
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/login" element={<LoginPage />} />
            <Route path="/register" element={<RegisterPage />} />
            <Route path="/overview" element={<p>overview page</p>} />
          </Routes>
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('sign-in page', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    cleanup();
    vi.clearAllMocks();
  });

  it('shows every field error at once and sends nothing', () => {
    renderAt('/login');
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(screen.getByText('Email is required.')).toBeTruthy();
    expect(screen.getByText('Password is required.')).toBeTruthy();
    expect(account.signIn).not.toHaveBeenCalled();
  });

  it.each([
    [new AuthError('badCredentials'), 'Incorrect email or password. Please try again.'],
    [new TypeError('boom'), 'Something went wrong. Try again.'],
  ])('shows the failure %s as its text', async (failure, text) => {
    account.signIn.mockRejectedValue(failure);
    renderAt('/login');
    type('Email', 'op@example.com');
    type('Password', 'secret');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign In' })));
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(screen.getByRole('button', { name: 'Sign In' })).toHaveProperty('disabled', false);
  });

  it('signs in, remembered by default, and opens the overview', async () => {
    account.signIn.mockResolvedValue();
    renderAt('/login');
    type('Email', 'Op@Example.com');
    type('Password', 'secret');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign In' })));
    expect(account.signIn).toHaveBeenCalledWith('Op@Example.com', 'secret', true);
    expect(screen.getByText('overview page')).toBeTruthy();
  });
});

describe('registration page', () => {
  afterEach(() => {
    cleanup();
    vi.clearAllMocks();
  });

  it('refuses a seven-character password, a differing confirmation and unticked terms together', () => {
    renderAt('/register');
    type('Email', 'new@example.com');
    type('Password', 'Ab1!xyz');
    type('Confirm password', 'Ab1!xyZ');
    fireEvent.click(screen.getByRole('button', { name: 'Create Account' }));
    expect(screen.getByText('Use at least 8 characters.')).toBeTruthy();
    expect(screen.getByText('Passwords do not match.')).toBeTruthy();
    expect(screen.getByText('You must accept the terms to continue.')).toBeTruthy();
    expect(account.register).not.toHaveBeenCalled();
  });

  it('moves to the code step, enables it with six digits, and comes back with the entries kept', async () => {
    account.register.mockResolvedValue('new@example.com');
    renderAt('/register');
    type('Email', 'new@example.com');
    type('Password', 'Ab1!wxyz');
    type('Confirm password', 'Ab1!wxyz');
    fireEvent.click(screen.getByRole('checkbox'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create Account' })));

    const verify = screen.getByRole('button', { name: 'Verify & Continue' });
    expect(verify).toHaveProperty('disabled', true);
    expect(document.activeElement).toBe(screen.getByLabelText('Digit 1'));
    fireEvent.paste(screen.getByLabelText('Digit 3'), { clipboardData: { getData: () => '12-34 56' } });
    expect(verify).toHaveProperty('disabled', false);
    expect(document.activeElement).toBe(screen.getByLabelText('Digit 6'));

    fireEvent.click(screen.getByText('Back to sign up'));
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('new@example.com');
    expect(screen.getByRole('checkbox')).toHaveProperty('checked', true);
  });
});
