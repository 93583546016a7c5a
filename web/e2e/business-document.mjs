// A business a year or two in, as the desktop stores it: 3,000 invoices are about 2.9 MB of
// text (400 clients, three to four lines an invoice, accents, notes, payments, the desktop's
// own keys). Deterministic: the same arguments give the same document.
const DESCRIPTIONS = [
  "Remplacement chauffe-eau",
  "Déplacement",
  "Main d'œuvre plomberie",
  "Pose carrelage",
  "Réparation fuite évier",
  "Installation climatiseur",
  "Entretien chaudière",
  "Peinture façade",
  "Débouchage canalisation",
  "Fourniture robinet mitigeur",
];

const CITIES = ["Casablanca", "Rabat", "Fès", "Tanger", "Marrakech", "Agadir", "Meknès", "Oujda"];
const FIRST_NAMES = ["Omar", "Nadia", "Youssef", "Salma", "Karim", "Imane", "Hicham", "Leïla", "Mehdi", "Zineb"];
const LAST_NAMES = ["Tazi", "Benali", "El Idrissi", "Alaoui", "Bennani", "Chraïbi", "Berrada", "Fassi", "Lahlou"];

const pad = (value, width) => String(value).padStart(width, "0");

// A calendar date `index` days after 1 January of `year` (UTC).
function dayOf(year, index) {
  return new Date(Date.UTC(year, 0, 1 + index)).toISOString().slice(0, 10);
}

function client(index) {
  const name = `${FIRST_NAMES[index % FIRST_NAMES.length]} ${LAST_NAMES[(index * 7) % LAST_NAMES.length]} ${index}`;
  return {
    id: `client-${pad(index, 5)}-2f1c9a7e-5b1d-4c3e-9a8f`,
    fullName: name,
    phone: `06 ${pad(10 + (index % 90), 2)} ${pad(index % 100, 2)} ${pad((index * 13) % 100, 2)} ${pad((index * 29) % 100, 2)}`,
    city: CITIES[index % CITIES.length],
    address: `${1 + (index % 120)} rue des Orangers, quartier ${LAST_NAMES[index % LAST_NAMES.length]}`,
    notes: index % 5 === 0 ? "Client fidèle, paie à la livraison." : "",
    createdAt: `${dayOf(2024, index % 365)}T09:${pad(index % 60, 2)}:00.000Z`,
  };
}

function line(invoiceIndex, position) {
  const seed = invoiceIndex * 31 + position * 17;
  const base = 80 + (seed % 47) * 10;
  const qty = 1 + (seed % 4);
  // Some prices were typed as expressions on the desktop.
  const expression = seed % 6 === 0 ? `${base - 40}+40` : String(base);
  return {
    id: `line-${pad(invoiceIndex, 5)}-${position}`,
    description: `${DESCRIPTIONS[seed % DESCRIPTIONS.length]} ${1 + (seed % 30)}`,
    priceExpression: expression,
    price: base,
    qty,
    unit: seed % 3 === 0 ? "h" : "u",
    note: seed % 11 === 0 ? "Garantie six mois" : "",
  };
}

function invoice(index, clientCount) {
  const id = `inv-${pad(index, 5)}-0c8d6e2f`;
  const lineCount = 3 + (index % 2) + (index % 20 === 0 ? 1 : 0);
  const lineItems = Array.from({ length: lineCount }, (_, position) => line(index, position));
  const total = lineItems.reduce((sum, entry) => sum + entry.price * entry.qty, 0);
  const paid = index % 3 === 0 ? total : index % 3 === 1 ? Math.round(total / 2) : 0;
  const issueDate = dayOf(2024, Math.floor((index * 730) / Math.max(1, 3000)) % 730);
  const createdAt = `${issueDate}T10:15:00.000Z`;
  return {
    id,
    invoiceNumber: `FAC-${issueDate.slice(0, 4)}-${pad(index + 1, 4)}`,
    clientId: client(index % clientCount).id,
    issueDate,
    dueDate: dayOf(2024, (Math.floor((index * 730) / 3000) + 30) % 760),
    notes: index % 8 === 0 ? "Paiement par virement accepté. Merci de votre confiance." : "",
    lineItems,
    payments: paid
      ? [
          {
            id: `pay-${pad(index, 5)}-5a3b`,
            invoiceId: id,
            amount: paid,
            method: index % 2 ? "cash" : "transfer",
            note: "",
            createdAt,
          },
        ]
      : [],
    invoiceImages: [],
    totalHT: total,
    tvaAmount: 0,
    total,
    paidAmount: paid,
    remainingAmount: total - paid,
    paymentStatus: paid >= total ? "paid" : paid > 0 ? "partial" : "unpaid",
    isSeen: true,
    createdAt,
    updatedAt: createdAt,
  };
}

export function businessDocument({ invoices = 3000, clients = 400 } = {}) {
  return {
    version: 1,
    settings: {
      businessName: "Atelier Nour",
      city: "Casablanca",
      phone: "0522000000",
      address: "12 boulevard Zerktouni",
      email: "contact@atelier-nour.ma",
      ice: "001234567000089",
      rc: "RC 45678",
      invoicePrefix: "FAC",
      reminderDays: 7,
      language: "fr",
      theme: "light",
      paperSize: "A4",
      printTemplateId: "template-1",
      footerNote: "Merci de votre confiance.",
    },
    clients: Array.from({ length: clients }, (_, i) => client(i)),
    services: [],
    invoices: Array.from({ length: invoices }, (_, i) => invoice(i, clients)),
    nextInvoiceNumber: invoices + 1,
  };
}
