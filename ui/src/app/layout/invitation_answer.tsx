import { Check, Loader2, X } from 'lucide-react';
import { useState } from 'react';
import { errorMessageText } from '../../cloud/cloud_errors';
import type { FeedEvent } from '../../cloud/feed_event';
import { acceptInvitation, declineInvitation } from '../../cloud/workspace_store';
import { postToast } from '../../components/toast';
import { useT } from '../../i18n/language';
import './invitation_answer.css';

type Choice = 'accept' | 'decline';

/**
 * Accept and Decline under a notice inviting the account to a workspace, for
 * as long as the invitation is open. Nothing about the account changes until
 * it accepts; then the workspace store switches to the new workspace.
 */
export function InvitationAnswer({ notice }: { notice: FeedEvent }) {
  const t = useT();
  const [busy, setBusy] = useState<Choice | null>(null);
  // Answered here: the buttons go at once, before the notices are fetched again.
  const [answered, setAnswered] = useState(false);
  const workspace = notice.openInvitation;
  if (workspace === undefined || answered) return null;
  const name = notice.tags[0] ?? workspace;

  const answer = async (choice: Choice) => {
    setBusy(choice);
    try {
      if (choice === 'accept') {
        await acceptInvitation(workspace);
        postToast(t('inviteAccepted', { name }));
      } else {
        await declineInvitation(workspace);
        postToast(t('inviteDeclined', { name }));
      }
      setAnswered(true);
    } catch (error) {
      postToast(errorMessageText(t, error));
    } finally {
      setBusy(null);
    }
  };

  const button = (choice: Choice) => (
    <button
      type="button"
      className={`button invitation-answer__button${choice === 'accept' ? ' button--primary' : ''}`}
      disabled={busy !== null}
      aria-busy={busy === choice}
      onClick={() => void answer(choice)}
    >
      {busy === choice ? (
        <Loader2 className="spin" size={14} aria-hidden="true" />
      ) : choice === 'accept' ? (
        <Check size={14} aria-hidden="true" />
      ) : (
        <X size={14} aria-hidden="true" />
      )}
      {t(choice === 'accept' ? 'acceptInvite' : 'declineInvite')}
    </button>
  );

  return (
    <span className="invitation-answer" role="group" aria-label={notice.title}>
      {button('accept')}
      {button('decline')}
    </span>
  );
}
