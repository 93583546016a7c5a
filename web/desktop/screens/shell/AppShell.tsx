import { useTheme } from "next-themes";
import { useEffect, type ReactNode } from "react";
import { Link, useLocation } from "wouter";
import { requestNewInvoice } from "../../editor/newInvoiceRequest";
import { useAppStore } from "../../store";
import { joinClassNames } from "./joinClassNames";
import { isNavigationItemActive, navigationItems, pageLanguageTag } from "./navigation";

export function AppShell({ children }: { children: ReactNode }) {
  const [location] = useLocation();
  const { setTheme } = useTheme();
  const language = useAppStore().state.settings.language;

  useEffect(() => setTheme("light"), [setTheme]);
  useEffect(() => {
    document.documentElement.lang = pageLanguageTag(language);
  }, [language]);

  return (
    <div className="min-h-screen">
      <nav className="app-nav">
        <Link href="/" className="app-brand" aria-label="Quorix Telu">
          <span className="app-brand-title">Quorix</span>
          <span className="app-brand-subtitle">Telu</span>
        </Link>
        <div className="app-nav-links">
          {navigationItems.map((item) => (
            <Link key={item.target} href={item.target} onClick={item.newInvoice ? requestNewInvoice : undefined}>
              <span className={joinClassNames("app-nav-item", isNavigationItemActive(item, location) && "active")}>
                {item.label}
              </span>
            </Link>
          ))}
        </div>
      </nav>
      <main className="app-content">{children}</main>
    </div>
  );
}
