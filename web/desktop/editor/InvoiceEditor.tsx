import type { ReactNode } from "react";
import { EditorScreen } from "./EditorScreen";
import { useEditorSession } from "./useEditorSession";

export interface InvoiceEditorProps {
  /** The stored invoice to edit; a new invoice when absent. */
  invoiceId?: string;
  /** Shown when the stored document holds no invoice of that id. */
  notFound?: ReactNode;
}

export function InvoiceEditor({ invoiceId, notFound = null }: InvoiceEditorProps) {
  const opening = useEditorSession(invoiceId);
  if (opening.kind === "not-found") return <>{notFound}</>;
  if (opening.kind === "loading") return <div className="inv-editor-loading" aria-busy="true" />;
  return <EditorScreen session={opening.session} />;
}
