// Where each location leads.
import type { ComponentType } from "react";
import { InvoiceEditor } from "../../editor/InvoiceEditor";
import { ClientsScreen } from "../clients/ClientsScreen";
import { InvoicesScreen } from "../invoices/InvoicesScreen";
import { SettingsPage } from "../settings/SettingsPage";
import { NotFoundPage } from "./NotFoundPage";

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
const Clients = () => <ClientsScreen />;
const Settings = () => <SettingsPage />;

export const screenRoutes: readonly ScreenRoute[] = [
  { path: "/", screen: NewInvoice, slot: "new-invoice" },
  { path: "/invoices", screen: InvoicesScreen },
  { path: "/invoices/new", screen: NewInvoice, slot: "new-invoice" },
  { path: "/invoices/:id/edit", screen: EditInvoice },
  { path: "/clients", screen: Clients },
  { path: "/settings", screen: Settings },
];

/** Old locations that lead back to the start screen. */
export const redirectedPaths: readonly string[] = ["/products", "/quotes", "/quotes/new", "/quotes/:id/edit"];
