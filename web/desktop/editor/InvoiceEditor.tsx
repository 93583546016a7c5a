export interface InvoiceEditorProps {
  /** The stored invoice to edit; a new invoice when absent. */
  invoiceId?: string;
}

export function InvoiceEditor({ invoiceId }: InvoiceEditorProps) {
  return <section className="inv-editor-layout" data-invoice-id={invoiceId ?? ""} />;
}
