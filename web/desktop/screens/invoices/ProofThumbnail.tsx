// The latest payment proof of an invoice, when it is one the screen may show (see proofImage).
import { useEffect, useState } from "react";
import { storedFileUrl } from "../../store/host/attachments";
import { logFailure } from "../../store/host/log";
import { proofSource } from "./proofImage";

export function ProofThumbnail({ image }: { image: unknown }) {
  const source = proofSource(image);
  const inlineUrl = source?.kind === "inline" ? source.url : null;
  const filePath = source?.kind === "file" ? source.path : null;
  const [fileUrl, setFileUrl] = useState<string | null>(null);

  useEffect(() => {
    setFileUrl(null);
    if (filePath === null) return;
    let live = true;
    storedFileUrl(filePath).then(
      (url) => live && setFileUrl(url),
      (error) => logFailure("proof_image_url_error", error),
    );
    return () => {
      live = false;
    };
  }, [filePath]);

  const url = inlineUrl ?? fileUrl;
  if (url === null) return null;
  return (
    <figure className="mt-3">
      <figcaption className="text-[12px] text-[var(--app-text-muted)] mb-1">Preuve de paiement</figcaption>
      <img src={url} alt="Preuve de paiement" className="max-h-[120px] max-w-[200px] border border-[#DDD2C3]" />
    </figure>
  );
}
