// Short interface texts in the two languages the settings offer.

export interface CopyDictionary {
  appName: string;
  dashboard: string;
  invoices: string;
  clients: string;
  settings: string;
  services: string;
  newInvoice: string;
  whatsapp: string;
  reminder: string;
  addPayment: string;
  duplicate: string;
  print: string;
  remaining: string;
  paidToday: string;
  week: string;
  month: string;
  topClient: string;
  topService: string;
  recentInvoices: string;
  quickClient: string;
  save: string;
  back: string;
  optional: string;
  workPhotos: string;
  proof: string;
  sendReminder: string;
}

const fr: CopyDictionary = {
  appName: "Quorix Telu",
  dashboard: "Chhal rb7t",
  invoices: "Factures",
  clients: "Clients",
  settings: "Réglages",
  services: "Services",
  newInvoice: "Nouvelle facture",
  whatsapp: "Envoyer WhatsApp",
  reminder: "Tdkir WhatsApp",
  addPayment: "Ajouter paiement",
  duplicate: "Recréer",
  print: "Imprimer",
  remaining: "Baqi",
  paidToday: "Aujourd'hui",
  week: "7 jours",
  month: "Ce mois",
  topClient: "Top client",
  topService: "Service le plus utilisé",
  recentInvoices: "Factures rapides",
  quickClient: "Client rapide",
  save: "Enregistrer",
  back: "Retour",
  optional: "Options",
  workPhotos: "Photos du travail",
  proof: "Preuve envoyée",
  sendReminder: "Envoyer rappel",
};

const darija: CopyDictionary = {
  appName: "Quorix Telu",
  dashboard: "شحال ربحت",
  invoices: "فواتير",
  clients: "الزبناء",
  settings: "ريڭلاجات",
  services: "الخدمات",
  newInvoice: "زيد فاتورة",
  whatsapp: "صيفط واتساب",
  reminder: "تذكير واتساب",
  addPayment: "زيد خلصة",
  duplicate: "عاود ديرها",
  print: "طبع",
  remaining: "باقي",
  paidToday: "اليوم",
  week: "7 يام",
  month: "هاد الشهر",
  topClient: "الزبون اللول",
  topService: "الخدمة اللي كتعاود",
  recentInvoices: "آخر فواتير",
  quickClient: "زبون سريع",
  save: "حفظ",
  back: "رجوع",
  optional: "زيادة",
  workPhotos: "تصاور الخدمة",
  proof: "الدليل تصيفط",
  sendReminder: "صيفط تذكير",
};

const dictionaries: Readonly<Record<string, CopyDictionary>> = Object.freeze({ fr, darija });

export function getCopy(language: unknown): CopyDictionary | undefined {
  return language === "fr" || language === "darija" ? dictionaries[language] : undefined;
}
