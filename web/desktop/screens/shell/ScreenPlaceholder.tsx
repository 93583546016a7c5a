// Stands in for a screen that is not mounted yet.
export function ScreenPlaceholder({ title }: { title: string }) {
  return (
    <section className="page-action-bar">
      <h1 className="page-title">{title}</h1>
    </section>
  );
}
