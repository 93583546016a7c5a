// Where each location leads. Screens replace their placeholder here as they arrive.
import type { ComponentType } from "react";
import { InvoiceEditor } from "../../editor/InvoiceEditor";
import { InvoicesScreen } from "../invoices/InvoicesScreen";
import { NotFoundPage } from "./NotFoundPage";
import { ScreenPlaceholder } from "./ScreenPlaceholder";

export type RouteParams = Record<string, string | undefined>;

export interface ScreenRoute {
  path: string;
  screen: ComponentType<{ params: RouteParams }>;
  /** Routes of one slot keep their screen mounted when the location moves between them. */
  slot?: string;
}

const NewInvoice = () => <InvoiceEditor key="new" />;
const EditInvoice = ({ params }: { params: RouteParams }) => (
  <InvoiceEditor key={params.id} invoiceId={params.id} notFound={<NotFoundPage />} />
);
const ClientsScreen = () => <ScreenPlaceholder title="Clients" />;
const SettingsPage = () => <ScreenPlaceholder title="Réglages" />;

export const screenRoutes: readonly ScreenRoute[] = [
  { path: "/", screen: NewInvoice, slot: "new-invoice" },
  { path: "/invoices", screen: InvoicesScreen },
  { path: "/invoices/new", screen: NewInvoice, slot: "new-invoice" },
  { path: "/invoices/:id/edit", screen: EditInvoice },
  { path: "/clients", screen: ClientsScreen },
  { path: "/settings", screen: SettingsPage },
];

/** Old locations that lead back to the start screen. */
export const redirectedPaths: readonly string[] = ["/products", "/quotes", "/quotes/new", "/quotes/:id/edit"];
