// The application's empty frame: brand and navigation bar over an empty content area. It is
// what the window shows until the screens are mounted in its place.
const navigationLabels = ["Nouvelle facture", "Factures", "Clients", "Réglages"];

export function PageFrame() {
  return (
    <div className="min-h-screen">
      <nav className="app-nav">
        <span className="app-brand" aria-label="Quorix Telu">
          <span className="app-brand-title">Quorix</span>
          <span className="app-brand-subtitle">Telu</span>
        </span>
        <div className="app-nav-links">
          {navigationLabels.map((label) => (
            <span key={label} className="app-nav-item">
              {label}
            </span>
          ))}
        </div>
      </nav>
      <main className="app-content" />
    </div>
  );
}
