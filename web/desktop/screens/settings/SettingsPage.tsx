// The settings screen: business identity, invoicing defaults, the LAN companion and the language.
import type { ReactNode } from "react";
import { toast } from "sonner";
import { Field } from "../../editor/dialogs/Field";
import { printTemplateList } from "../../print/registry";
import { PAPER_SIZES } from "../../store/document/paperSizes";
import type { Settings } from "../../store/document/types";
import { useAppStore } from "../../store/useAppStore";
import type { Toasts } from "../shared/toasts";
import { LanCompanionPanel, type LanCompanionPanelProps } from "./lan/LanCompanionPanel";
import {
  editSetting,
  fieldText,
  hasUnsavedChanges,
  isTicked,
  LANGUAGES,
  shownPaperSize,
  shownTemplateId,
} from "./settingsForm";
import { useLeaveGuard } from "../shared/leaveGuard";
import { ReminderDaysField } from "./ReminderDaysField";
import { useWorkingCopy } from "./useWorkingCopy";

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-group">
      <div className="settings-group-title">{title}</div>
      <div style={{ display: "flex", flexDirection: "column", gap: 14 }}>{children}</div>
    </section>
  );
}

const columns = (count: number) => ({ display: "grid", gridTemplateColumns: `repeat(${count}, 1fr)`, gap: 14 });

interface SettingsPageProps {
  toasts?: Toasts;
  /** The LAN panel's host bridge and storage; the real ones when not given. */
  lan?: Omit<LanCompanionPanelProps, "toasts">;
}

export function SettingsPage({ toasts = toast, lan }: SettingsPageProps) {
  const { state, saveSettings, whenSaved } = useAppStore();
  const [copy, setCopy] = useWorkingCopy(state.settings);
  const set = (key: keyof Settings & string, value: unknown) => setCopy(editSetting(copy, key, value));

  const textField = (label: string, key: keyof Settings & string, placeholder: string) => (
    <Field label={label}>
      <input
        className="settings-input"
        value={fieldText(copy[key])}
        placeholder={placeholder}
        onChange={(event) => set(key, event.target.value)}
      />
    </Field>
  );
  const checkBox = (key: keyof Settings & string, label: string) => (
    <label style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, color: "#5A5040", cursor: "pointer" }}>
      <input
        type="checkbox"
        style={{ width: 15, height: 15, accentColor: "#3D6B36" }}
        checked={isTicked(copy[key])}
        onChange={(event) => set(key, event.target.checked)}
      />
      {label}
    </label>
  );

  // Said only once the host holds them; until then the store's lasting notice tells why not.
  const save = () => {
    saveSettings(copy);
    void whenSaved().then(() => toasts.success("Réglages enregistrés"));
  };
  // Leaving with edits not saved asks first, rather than dropping them without a word.
  useLeaveGuard({ hasUnsavedChanges: () => hasUnsavedChanges(copy, state.settings), save });

  return (
    <div style={{ maxWidth: 680 }}>
      <h1 className="page-title" style={{ marginBottom: 20 }}>
        Réglages
      </h1>
      <div className="settings-panel">
        <Group title="Identité de l'entreprise">
          {textField("Nom de l'entreprise", "businessName", "Mon entreprise")}
          <div style={columns(2)}>
            {textField("Téléphone", "phone", "+212 6…")}
            {textField("Ville", "city", "Casablanca")}
          </div>
          {textField("Adresse", "address", "Rue, quartier…")}
          <div style={columns(2)}>
            {textField("ICE", "ice", "000000000000000")}
            {textField("RC", "rc", "Numéro RC")}
          </div>
          <div style={{ display: "flex", flexWrap: "wrap", gap: 24 }}>
            {checkBox("showIce", "Afficher ICE")}
            {checkBox("showRc", "Afficher RC")}
            {checkBox("showAddress", "Afficher adresse")}
          </div>
        </Group>

        <Group title="Facturation">
          <div style={columns(3)}>
            {textField("Préfixe", "invoicePrefix", "FAC")}
            <Field label="Format papier">
              <select
                className="settings-select"
                value={shownPaperSize(copy)}
                onChange={(event) => set("paperSize", event.target.value)}
              >
                {PAPER_SIZES.map((size) => (
                  <option key={size} value={size}>
                    {size}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Rappel après">
              <ReminderDaysField value={copy.reminderDays} onChange={(days) => set("reminderDays", days)} />
            </Field>
          </div>
          <Field label="Modèle d'impression par défaut">
            <select
              className="settings-select"
              value={shownTemplateId(copy)}
              onChange={(event) => set("printTemplateId", event.target.value)}
            >
              {printTemplateList.map((template) => (
                <option key={template.id} value={template.id}>
                  {template.label}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Note de bas de facture">
            <textarea
              className="settings-input"
              rows={2}
              style={{ resize: "vertical", minHeight: 60 }}
              value={fieldText(copy.footerNote)}
              placeholder="Paiement à réception de facture. Merci pour votre confiance."
              onChange={(event) => set("footerNote", event.target.value)}
            />
          </Field>
          {textField("Filigrane (optionnel)", "watermark", "Ex: BROUILLON, COPIE…")}
        </Group>

        <Group title="Compagnon mobile (LAN)">
          <LanCompanionPanel {...lan} toasts={toasts} />
        </Group>

        <Group title="Langue">
          <div style={{ ...columns(2), maxWidth: 320 }}>
            <Field label="Langue">
              <select
                className="settings-select"
                value={fieldText(copy.language)}
                onChange={(event) => set("language", event.target.value)}
              >
                {LANGUAGES.map((language) => (
                  <option key={language.value} value={language.value}>
                    {language.label}
                  </option>
                ))}
              </select>
            </Field>
          </div>
        </Group>

        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <button type="button" className="settings-save-btn" onClick={save}>
            Enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
