// The document of a small business two years in, as the desktop stores it: 400 clients with
// Moroccan names, invoices of one to seven lines (3.5 on average) with typed amounts, a third of
// them paid, some partly, some overdue, notes here and there, and the items the editor
// remembered. At 3,000 invoices it holds about 10,640 lines in 3.1 M characters; the same
// generator makes the 10,000-invoice one, so every benchmark grows along one shape.
// The heavy business (`heavyBusinessDocument`) is the same trade written at length: 10,000
// invoices of 1 to 40 lines (about 10 on average) with long descriptions, 600 clients of whom a
// third have Arabic names, and about 940 remembered items: about 28 MB of text.
// Deterministic: the same arguments give the same text.
//
// Run directly: node business-document.mjs INVOICES|heavy FILE  writes the document's text to FILE.
import { defaultDocument } from "../default-document.mjs";

const FIRST = ["Mohamed", "Fatima", "Youssef", "Khadija", "Omar", "Aicha", "Hassan", "Salma", "Rachid", "Nadia"];
const FIRST_MORE = ["Karim", "Imane", "Said", "Meryem", "Abdelali", "Zineb", "Hamza", "Soukaina", "Mehdi", "Houda"];
const LAST = [
  "El Idrissi",
  "Bennani",
  "Alaoui",
  "Tazi",
  "Berrada",
  "Chraibi",
  "El Amrani",
  "Ouazzani",
  "Lahlou",
  "Fassi",
];
const LAST_MORE = ["Benjelloun", "Kettani", "Sqalli", "Zerouali", "Naciri", "Belkadi", "Ait Lahcen", "Mansouri"];
const COMPANIES = ["Menuiserie", "Cafe", "Residence", "Atelier", "Societe", "Clinique", "Boulangerie", "Hotel"];
const CITIES = ["Casablanca", "Rabat", "Fès", "Tanger", "Marrakech", "Salé", "Kénitra", "Meknès", "Agadir", "Témara"];
const STREETS = ["rue des Orangers", "avenue Hassan II", "boulevard Zerktouni", "rue Ibn Sina", "quartier Agdal"];
const SERVICES = [
  ["Remplacement chauffe-eau 50 L", "u"],
  ["Déplacement et diagnostic", ""],
  ["Pose robinet mitigeur cuisine", "u"],
  ["Débouchage canalisation", ""],
  ["Installation climatiseur split 12000 BTU", "u"],
  ["Entretien climatisation", "u"],
  ["Réparation fuite sous évier", ""],
  ["Main d'oeuvre", "h"],
  ["Tableau électrique 12 modules", "u"],
  ["Câblage prise double", "u"],
  ["Peinture murs et plafond", "m²"],
  ["Enduit et ponçage", "m²"],
  ["Carrelage sol 60x60 pose comprise", "m²"],
  ["Plinthes céramique", "ml"],
  ["Porte isoplane avec cadre", "u"],
  ["Serrure trois points", "u"],
  ["Faux plafond placo BA13", "m²"],
  ["Spots LED encastrés", "u"],
  ["Chauffe-eau solaire 200 L", "u"],
  ["Vidange fosse septique", ""],
  ["Étanchéité terrasse", "m²"],
  ["Fourniture tuyau PPR 25", "ml"],
  ["Fourniture et pose lavabo", "u"],
  ["Démontage ancien matériel", ""],
  ["Transport matériaux", ""],
  ["Nettoyage fin de chantier", ""],
];
const PLACES = ["", " - cuisine", " - salle de bain", " - villa", " - appartement", " - magasin", " - terrasse"];
const PLACES_MORE = ["", " (urgent)", " - 2e étage", " - bureau", " - garage", " - réception", " - chambre"];
// What the editor remembers: each description a line ever had, about 300 of them after two years.
const ITEMS = SERVICES.flatMap(([name, unit], i) =>
  (i % 2 ? PLACES_MORE : PLACES).slice(0, 5 + (i % 3)).map((place) => [name + place, unit]),
);
// The heavy business writes what each line holds: the work, what it includes, and where.
const DETAILS = [
  ", fourniture et main d'oeuvre comprises, garantie un an",
  ", y compris dépose de l'existant et évacuation des gravats",
  " selon métré contradictoire, matériaux de premier choix",
  ", raccordements, essais et mise en service devant le client",
  ", protection des sols et nettoyage du chantier inclus",
  " conformément au devis accepté, hors travaux de maçonnerie",
];
const PLACES_LONG = [
  " - cuisine du rez-de-chaussée",
  " - salle de bain principale à l'étage",
  " - villa, partie jardin et terrasse couverte",
  " - appartement, séjour et couloir d'entrée",
  " - local commercial, façade et arrière-boutique",
  " - bureaux administratifs du deuxième étage",
  " - chambre des parents et dressing attenant",
  " - garage et buanderie au sous-sol",
];
// About 940 items: every service with most of the details and places it met.
const HEAVY_ITEMS = SERVICES.flatMap(([name, unit], i) =>
  DETAILS.flatMap((detail, d) =>
    PLACES_LONG.filter((_, p) => (i + d + p) % 4 !== 0).map((place) => [name + detail + place, unit]),
  ),
);
const ARABIC_FIRST = ["محمد", "فاطمة", "يوسف", "خديجة", "عمر", "عائشة", "حسن", "سلمى", "رشيد", "نادية"];
const ARABIC_LAST = ["الإدريسي", "بناني", "العلوي", "التازي", "برادة", "الشرايبي", "العمراني", "الوزاني"];
const NOTES = [
  "Garantie pièces six mois.",
  "Travaux réalisés selon devis accepté.",
  "Client à rappeler pour l'entretien annuel.",
  "Matériel fourni par le client.",
];
const PAYMENT_NOTES = ["Acompte", "Solde", "Virement reçu", ""];

// A small linear congruential generator: the same seed, the same document.
function randomFrom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const pad = (value, width) => String(value).padStart(width, "0");

// An identifier shaped as the desktop makes them without a UUID source: the record's prefix,
// a time and a random part in base 36.
function recordId(prefix, random) {
  const part = (n) =>
    Math.floor(random() * 36 ** n)
      .toString(36)
      .padStart(n, "0");
  return `${prefix}-${part(8)}-${part(9)}`;
}

const money = (value) => Math.round(value * 100) / 100;

function isoDay(start, dayOffset) {
  return new Date(start + dayOffset * 86_400_000).toISOString().slice(0, 10);
}

function latinName(i, random) {
  const company = i % 6 === 0;
  const first = (i % 2 ? FIRST_MORE : FIRST)[Math.floor(random() * 10)];
  const last = (i % 3 ? LAST : LAST_MORE)[Math.floor(random() * (i % 3 ? 10 : 8))];
  return company ? `${COMPANIES[i % COMPANIES.length]} ${last} ${i}` : `${first} ${last} ${i}`;
}

function arabicName(i, random) {
  const first = ARABIC_FIRST[Math.floor(random() * ARABIC_FIRST.length)];
  return `${first} ${ARABIC_LAST[Math.floor(random() * ARABIC_LAST.length)]} ${i}`;
}

function clientRecord(i, random, shape) {
  const fullName = shape.arabicNames && i % 3 === 2 ? arabicName(i, random) : latinName(i, random);
  const city = CITIES[Math.floor(random() * CITIES.length)];
  return {
    id: recordId("client", random),
    fullName,
    phone: `06${pad(Math.floor(random() * 1e8), 8)}`,
    city,
    // Without a street the desktop keeps the city as the address.
    address: i % 5 === 4 ? city : `${1 + Math.floor(random() * 180)} ${STREETS[i % STREETS.length]}, ${city}`,
    ...(i % 7 === 0 ? { notes: "Préfère être appelé le matin." } : {}),
    createdAt: new Date(Date.UTC(2024, 0, 1) + i * 43_200_000).toISOString(),
  };
}

// A typed amount as a user types it: a plain number, or now and then a small sum.
function typedPrice(random) {
  const base = 50 * (1 + Math.floor(random() * 60));
  const roll = random();
  if (roll < 0.15) {
    const extra = 10 * (1 + Math.floor(random() * 9));
    return { priceExpression: `2*${base}+${extra}`, price: 2 * base + extra };
  }
  if (roll < 0.25) return { priceExpression: `${base},50`, price: base + 0.5 };
  return { priceExpression: String(base), price: base };
}

// 1 to 40 lines, about 10 on average: most invoices short, a tenth of them a whole building site.
function heavyLineCount(random) {
  const roll = random();
  const within = (low, high) => low + Math.floor(random() * (high - low + 1));
  if (roll < 0.45) return within(1, 5);
  if (roll < 0.75) return within(6, 12);
  if (roll < 0.92) return within(13, 25);
  return within(26, 40);
}

function lineCount(random) {
  // 1 to 7 lines, about 3.54 on average.
  const roll = random();
  if (roll < 0.13) return 1;
  if (roll < 0.3) return 2;
  if (roll < 0.5) return 3;
  if (roll < 0.7) return 4;
  if (roll < 0.85) return 5;
  if (roll < 0.94) return 6;
  return 7;
}

function invoiceRecord(i, count, clients, random, shape) {
  const start = Date.UTC(2024, 0, 2);
  const dayOffset = Math.floor((i * 730) / count);
  const issueDate = isoDay(start, dayOffset);
  const id = recordId("inv", random);
  const client = clients[Math.floor(random() * clients.length)];
  const lineItems = Array.from({ length: shape.lineCount(random) }, (_, j) => {
    const [description, unit] = shape.items[Math.floor(random() * shape.items.length)];
    const { priceExpression, price } = typedPrice(random);
    const qty = unit ? 1 + Math.floor(random() * 6) : 1;
    return {
      id: recordId("line", random),
      description,
      priceExpression,
      price,
      qty,
      ...(unit ? { unit } : {}),
      ...(j === 0 && i % 25 === 0 ? { note: "Selon métré sur place" } : {}),
    };
  });
  const totalHT = money(lineItems.reduce((sum, line) => sum + line.price * line.qty, 0));
  const createdAt = `${issueDate}T09:${pad(i % 60, 2)}:00.000Z`;
  const roll = random();
  const payments = [];
  if (roll < 0.62) {
    payments.push({ amount: totalHT, note: PAYMENT_NOTES[i % 8] ?? "" });
  } else if (roll < 0.8) {
    const advance = money(Math.floor((totalHT * 0.4) / 10) * 10);
    if (advance > 0) payments.push({ amount: advance, note: "Acompte" });
  }
  const paidAmount = money(payments.reduce((sum, p) => sum + p.amount, 0));
  const remainingAmount = money(totalHT - paidAmount);
  return {
    id,
    invoiceNumber: `FAC-${issueDate.slice(0, 4)}-${pad(i + 1, 4)}`,
    clientId: client.id,
    issueDate,
    ...(i % 4 === 0 ? { dueDate: isoDay(start, dayOffset + 30) } : {}),
    ...(i % 9 === 0 ? { notes: NOTES[i % NOTES.length] } : {}),
    lineItems,
    payments: payments.map((p, k) => ({
      id: recordId("pay", random),
      invoiceId: id,
      amount: p.amount,
      method: k % 2 ? "transfer" : "cash",
      ...(p.note ? { note: p.note } : {}),
      createdAt: `${isoDay(start, dayOffset + 3)}T15:00:00.000Z`,
    })),
    invoiceImages: [],
    totalHT,
    tvaAmount: 0,
    total: totalHT,
    paidAmount,
    remainingAmount,
    paymentStatus: remainingAmount <= 0.0001 ? "paid" : paidAmount > 0 ? "partial" : "unpaid",
    isSeen: true,
    ...(i % 8 === 0 ? { lastWhatsappSentAt: `${issueDate}T10:00:00.000Z` } : {}),
    createdAt,
    updatedAt: createdAt,
  };
}

const TWO_YEARS_SHAPE = { items: ITEMS, lineCount, arabicNames: false, seed: 0 };
const HEAVY_SHAPE = { items: HEAVY_ITEMS, lineCount: heavyLineCount, arabicNames: true, seed: 1 };

/** The business document with `invoices` invoices (3,000 is two years) and `clients` clients. */
export function businessDocument({ invoices = 3000, clients = 400, businessName = "Plomberie Atlas" } = {}) {
  return documentOfShape(TWO_YEARS_SHAPE, invoices, clients, businessName);
}

/** The heavy business: 10,000 invoices of 1 to 40 long lines and 600 clients, about 27 MB. */
export function heavyBusinessDocument({ invoices = 10000, clients = 600, businessName = "Bâtiment Atlas" } = {}) {
  return documentOfShape(HEAVY_SHAPE, invoices, clients, businessName);
}

function documentOfShape(shape, invoices, clients, businessName) {
  const random = randomFrom(invoices * 7919 + clients + shape.seed);
  const clientList = Array.from({ length: clients }, (_, i) => clientRecord(i, random, shape));
  const invoiceList = Array.from({ length: invoices }, (_, i) => invoiceRecord(i, invoices, clientList, random, shape));
  const services = shape.items.map(([name, unit], i) => ({
    id: recordId("srv", random),
    name,
    defaultPrice: 50 * (1 + ((i * 17) % 60)),
    defaultQty: 1,
    ...(unit ? { defaultUnit: unit } : {}),
    createdAt: "2024-01-05T10:00:00.000Z",
  }));
  // The desktop keeps its catalogue in French name order.
  const collator = new Intl.Collator("fr");
  services.sort((a, b) => collator.compare(a.name, b.name));
  return {
    version: 1,
    settings: {
      ...defaultDocument().settings,
      businessName,
      city: "Casablanca",
      phone: "0522456789",
      address: "45 boulevard Zerktouni, Casablanca",
      email: "contact@plomberie-atlas.ma",
      ice: "001234567000089",
      rc: "123456",
    },
    clients: clientList,
    services,
    invoices: invoiceList.reverse(), // newest first, as the desktop keeps them
    nextInvoiceNumber: invoices + 1,
  };
}

/** What a reader needs beside each figure: the document's size. */
export function describeDocument(document) {
  const lines = document.invoices.reduce((sum, invoice) => sum + invoice.lineItems.length, 0);
  const characters = JSON.stringify(document).length;
  return `${document.invoices.length} invoices, ${document.clients.length} clients, ${lines} lines, ${(characters / 1e6).toFixed(2)} M characters`;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { writeFileSync } = await import("node:fs");
  const kind = process.argv[2] ?? "3000";
  const document = kind === "heavy" ? heavyBusinessDocument() : businessDocument({ invoices: Number(kind) });
  writeFileSync(process.argv[3] ?? "/dev/stdout", JSON.stringify(document));
  console.error(describeDocument(document));
}
