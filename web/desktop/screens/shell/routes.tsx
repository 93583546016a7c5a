// Where each location leads.
import type { ComponentType } from "react";
import { InvoiceEditor } from "../../editor/InvoiceEditor";
import { lazyScreen } from "./lazyScreen";
import { NotFoundPage } from "./NotFoundPage";

// The screens the window does not open on, loaded apart (lazyScreen.tsx).
const invoices = lazyScreen(() => import("../invoices/InvoicesScreen").then((module) => module.InvoicesScreen));
const clients = lazyScreen(() => import("../clients/ClientsScreen").then((module) => module.ClientsScreen));
const settings = lazyScreen(() => import("../settings/SettingsPage").then((module) => module.SettingsPage));

/** Loads the screens kept out of the start-up script. */
export function preloadScreens(): Promise<unknown> {
  return Promise.all([invoices.preload(), clients.preload(), settings.preload()]);
}
const InvoicesScreen = invoices.Screen;
const ClientsScreen = clients.Screen;
const SettingsPage = settings.Screen;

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
