import { describe, expect, it } from "vitest";
import { getPrintTemplate, printTemplateList } from "./registry";

describe("design registry", () => {
  it("lists the four designs in picker order", () => {
    expect(printTemplateList.map((entry) => [entry.id, entry.label, entry.preview.layoutVariant])).toEqual([
      ["template-1", "Classic Pro", "classic"],
      ["vintage-atelier", "Vintage Atelier", "vintage"],
      ["pro-minimal", "Pro Minimal", "minimal"],
      ["cachet-marocain", "Cachet Marocain", "cachet"],
    ]);
  });

  it("keeps the preview palette apart from the printed colours", () => {
    expect(getPrintTemplate("template-1").preview.totalBg).toBe("#F5FAF5");
    expect(getPrintTemplate("pro-minimal").preview).toMatchObject({ totalBorder: "none", totalText: "#FFFFFF" });
    expect(getPrintTemplate("vintage-atelier").preview.bizNameStyle).toBe("italic");
  });

  it.each(["template-9", "", undefined, null, "toString", "__proto__"])("gives Classic Pro for %j", (id) => {
    expect(getPrintTemplate(id).id).toBe("template-1");
  });

  it("gives each known id its own entry", () => {
    for (const entry of printTemplateList) expect(getPrintTemplate(entry.id)).toBe(entry);
  });
});
