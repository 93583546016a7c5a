export interface NavigationItem {
  label: string;
  target: string;
  /** Asks the editor for a new invoice, not the one last saved. */
  newInvoice?: boolean;
}

export const navigationItems: readonly NavigationItem[] = [
  { label: "Nouvelle facture", target: "/", newInvoice: true },
  { label: "Factures", target: "/invoices" },
  { label: "Clients", target: "/clients" },
  { label: "Réglages", target: "/settings" },
];

/** The start item is highlighted only on "/" itself; the others on every location below them. */
export function isNavigationItemActive(item: NavigationItem, location: string): boolean {
  return item.target === "/" ? location === "/" : location.startsWith(item.target);
}

export function pageLanguageTag(language: string | undefined): "ar" | "fr" {
  return language === "darija" ? "ar" : "fr";
}
