// How an item recognised as a secret is shown: masked in the list and the
// preview (a lock, its kind and at most its last four characters), and in
// full in the preview only after the user asks to see it.
import { useState } from "react";
import { Lock } from "lucide-react";
import { errorText, getEntryText } from "../shared/api";
import type { EntryItem, ResultItem, SecretKind } from "../shared/types";

export const kSecretLabels: Record<SecretKind, string> = {
  privateKey: "Private key",
  cloudKey: "Cloud access key",
  accessToken: "Access token",
  botToken: "Bot token",
  paymentKey: "Payment key",
  apiKey: "API key",
  webToken: "Web token",
  cardNumber: "Card number",
  iban: "IBAN",
  password: "Password",
};

export function isSecret(item: ResultItem | null): item is EntryItem & { secretKind: SecretKind } {
  return !!item && item.kind === "entry" && !!item.secretKind;
}

/** "Card number ••••1111": the words a screen reader and the row both use. */
export function maskedText(item: EntryItem & { secretKind: SecretKind }): string {
  const tail = item.preview ? ` \u2022\u2022\u2022\u2022${item.preview}` : "";
  return `${kSecretLabels[item.secretKind]}${tail}`;
}

export function MaskedSecret({ item }: { item: EntryItem & { secretKind: SecretKind } }) {
  return (
    <span className="secret-masked">
      <Lock size={13} aria-hidden="true" className="secret-lock" />
      <span>{maskedText(item)}</span>
    </span>
  );
}

/** The preview body of a secret: masked until "Show" is pressed for this item. */
export function SecretPreview({ item }: { item: EntryItem & { secretKind: SecretKind } }) {
  // Keyed by the item, so moving to another item masks the text again.
  return <SecretPreviewBody key={item.id} item={item} />;
}

function SecretPreviewBody({ item }: { item: EntryItem & { secretKind: SecretKind } }) {
  const [shown, setShown] = useState<{ id: number; text: string } | null>(null);
  const [error, setError] = useState<string | null>(null);

  const reveal = async () => {
    try {
      const text = await getEntryText(item.id);
      setShown({ id: item.id, text });
    } catch (err) {
      setError(errorText(err));
    }
  };

  if (shown && shown.id === item.id) {
    return (
      <div tabIndex={0} className="preview-text selectable mono">
        {shown.text}
      </div>
    );
  }
  return (
    <div className="secret-preview">
      <MaskedSecret item={item} />
      <button type="button" className="btn btn-outline secret-reveal" onClick={() => void reveal()}>
        Show
      </button>
      {error ? (
        <span role="alert" className="secret-error">
          {error}
        </span>
      ) : null}
    </div>
  );
}
