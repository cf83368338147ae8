import type { Lang } from '../../i18n/translate';

// The privacy notice and the terms of use, in both interface languages. They
// live here rather than in the text catalogue: they are documents, not
// interface texts.

export interface LegalSection {
  heading: string;
  paragraphs: readonly string[];
}

export interface LegalDocument {
  title: string;
  intro: string;
  sections: readonly LegalSection[];
}

export type LegalDocumentName = 'privacy' | 'terms';

/** When the documents were last changed. */
export const LEGAL_UPDATED = '2026-08-17';

const PRIVACY_EN: LegalDocument = {
  title: 'Privacy Notice',
  intro:
    'KALVERON Vuvi is a desktop program for operating a fleet of drones. This notice explains what the program and the KALVERON Cloud account behind it keep about you and your drones, why, and what you can do about it.',
  sections: [
    {
      heading: 'What stays on your computer',
      paragraphs: [
        'The program finds drones on the networks your computer can reach and talks to them directly. The addresses at which it last reached each drone are kept in a small file in your user data folder so that drones are found again quickly. Your interface preferences (language, theme, alert level, map choices, remembered filters) and the names you give to drones are kept in the program’s local storage.',
        'None of this leaves your computer unless you use a feature that needs the cloud service, as described below. You can remove it at any time by deleting the program’s data folder.',
      ],
    },
    {
      heading: 'Your account',
      paragraphs: [
        'To sign in you create an account with your e-mail address and a password. The service stores the address and a salted, slow hash of the password, never the password itself. We use the address to sign you in, to send verification codes, password-reset links and workspace invitations, and to show who did what in your workspace.',
        'After sign-in the service issues a sign-in token. The program keeps it in your desktop’s protected credential storage, or only in memory where no such storage is running; it is never written to a plain file.',
      ],
    },
    {
      heading: 'Workspace data in the cloud',
      paragraphs: [
        'A workspace holds what its members share: the member list with roles and permissions, invitations, the activity log of actions taken on drones, saved drone configurations, install plans, the builds recorded as installed on each drone, drone names and the drones registered under public addresses.',
        'Drone identity keys, drone names and the text of activity entries are sent to the service when you use these features. Live telemetry, camera pictures and drone passwords are not sent to the service.',
      ],
    },
    {
      heading: 'Other services the program contacts',
      paragraphs: [
        'Maps are drawn from third-party map tile services; they receive the usual details of each tile request, such as your network address and the area shown. The program also checks the KALVERON release server for updates; the check sends no personal information.',
        'The program does not contain advertising or usage analytics.',
      ],
    },
    {
      heading: 'How long we keep data',
      paragraphs: [
        'Account data is kept while the account exists. Workspace data is kept while the workspace exists; deleting a workspace removes its members, invitations and saved configurations. Activity entries may be kept for up to two years so that teams can review past operations.',
      ],
    },
    {
      heading: 'Your choices and rights',
      paragraphs: [
        'You can change your password and sign out at any time from the program. You may ask for a copy of the data the service holds about you, for its correction, or for the deletion of your account through the contact page of the KALVERON portal. Where data protection law gives you further rights, we honour them.',
      ],
    },
    {
      heading: 'Changes to this notice',
      paragraphs: [
        'When this notice changes, the date above changes with it. Significant changes are announced in the program’s notifications before they take effect.',
      ],
    },
  ],
};

const TERMS_EN: LegalDocument = {
  title: 'Terms of Use',
  intro:
    'These terms apply to the KALVERON Vuvi desktop program and to the KALVERON Cloud account you use with it. By creating an account or using the program you accept them.',
  sections: [
    {
      heading: 'Using the program',
      paragraphs: [
        'You may install and use the program to manage drones that you own or are authorised to operate. You may not use it to reach, scan or control devices or networks without the permission of their owner.',
      ],
    },
    {
      heading: 'Your responsibility as an operator',
      paragraphs: [
        'The program can change drone settings, install software, lock or unlock storage, reboot and shut drones down, and open public addresses to them. These actions take effect on real equipment. You are responsible for using them safely, for checking a drone’s state before acting on it, and for complying with the aviation, radio and privacy rules that apply where you fly.',
      ],
    },
    {
      heading: 'Your account and workspace',
      paragraphs: [
        'Keep your password to yourself and tell us if you believe someone else has used your account. Workspace owners and administrators decide who joins their workspace and what each role may do, and are responsible for the members they invite.',
      ],
    },
    {
      heading: 'Acceptable use of the cloud service',
      paragraphs: [
        'Do not attempt to reach data of workspaces you do not belong to, to overload the service, or to use it to store unlawful content. We may suspend accounts that do so.',
      ],
    },
    {
      heading: 'Updates and availability',
      paragraphs: [
        'The program checks for signed updates and offers to install them. We work to keep the cloud service available but do not promise uninterrupted service; the program keeps working with drones on your networks while the service cannot be reached.',
      ],
    },
    {
      heading: 'Disclaimer and liability',
      paragraphs: [
        'The program and the service are provided as they are, without warranties beyond those the law requires. To the extent the law allows, KALVERON is not liable for damage to drones, payloads or other property, or for lost data, arising from the use of the program, including actions taken on drones at your request.',
      ],
    },
    {
      heading: 'Ending use',
      paragraphs: [
        'You may stop using the program and delete your account at any time. We may end access for accounts that break these terms, after notice where that is possible.',
      ],
    },
    {
      heading: 'Changes to these terms',
      paragraphs: [
        'When these terms change, the date above changes with it. Continuing to use the program after a change means you accept the new terms.',
      ],
    },
  ],
};

const PRIVACY_UK: LegalDocument = {
  title: 'Повідомлення про конфіденційність',
  intro:
    'KALVERON Vuvi — настільна програма для роботи з парком дронів. Це повідомлення пояснює, що програма та обліковий запис KALVERON Cloud зберігають про вас і ваші дрони, навіщо, і що ви можете з цим зробити.',
  sections: [
    {
      heading: 'Що залишається на вашому комп’ютері',
      paragraphs: [
        'Програма знаходить дрони в мережах, доступних вашому комп’ютеру, і звертається до них напряму. Адреси, за якими вона востаннє досягла кожного дрона, зберігаються в невеликому файлі у вашій теці даних користувача, щоб дрони знаходилися швидко. Налаштування інтерфейсу (мова, тема, рівень сповіщень, вибір мапи, збережені фільтри) і назви, які ви даєте дронам, зберігаються в локальному сховищі програми.',
        'Ніщо з цього не залишає ваш комп’ютер, якщо ви не користуєтеся функцією, якій потрібен хмарний сервіс, як описано нижче. Ви можете будь-коли видалити ці дані, видаливши теку даних програми.',
      ],
    },
    {
      heading: 'Ваш обліковий запис',
      paragraphs: [
        'Щоб увійти, ви створюєте обліковий запис з адресою електронної пошти та паролем. Сервіс зберігає адресу та повільний хеш пароля з сіллю, але ніколи сам пароль. Адресу ми використовуємо для входу, надсилання кодів підтвердження, посилань для скидання пароля і запрошень до робочих просторів, а також щоб показувати, хто що зробив у вашому робочому просторі.',
        'Після входу сервіс видає токен входу. Програма тримає його в захищеному сховищі облікових даних вашого робочого столу або лише в пам’яті, якщо такого сховища немає; у звичайний файл він ніколи не записується.',
      ],
    },
    {
      heading: 'Дані робочого простору в хмарі',
      paragraphs: [
        'Робочий простір містить те, чим діляться його учасники: список учасників з ролями та дозволами, запрошення, журнал дій з дронами, збережені конфігурації дронів, плани встановлення, збірки, записані як встановлені на кожному дроні, назви дронів і дрони, зареєстровані за публічними адресами.',
        'Ключі ідентичності дронів, їхні назви та текст записів журналу надсилаються сервісу, коли ви користуєтеся цими функціями. Телеметрія в реальному часі, зображення з камер і паролі дронів сервісу не надсилаються.',
      ],
    },
    {
      heading: 'Інші сервіси, до яких звертається програма',
      paragraphs: [
        'Мапи малюються з тайлів сторонніх картографічних сервісів; вони отримують звичайні відомості кожного запиту тайла, як-от вашу мережеву адресу та показану ділянку. Програма також перевіряє оновлення на сервері випусків KALVERON; перевірка не передає особистих даних.',
        'Програма не містить реклами та аналітики використання.',
      ],
    },
    {
      heading: 'Як довго ми зберігаємо дані',
      paragraphs: [
        'Дані облікового запису зберігаються, доки існує обліковий запис. Дані робочого простору зберігаються, доки існує робочий простір; видалення робочого простору видаляє його учасників, запрошення та збережені конфігурації. Записи журналу можуть зберігатися до двох років, щоб команди могли переглядати минулі операції.',
      ],
    },
    {
      heading: 'Ваш вибір і ваші права',
      paragraphs: [
        'Ви можете будь-коли змінити пароль і вийти з програми. Ви можете попросити копію даних, які сервіс зберігає про вас, їх виправлення або видалення облікового запису через сторінку контактів порталу KALVERON. Якщо закон про захист даних надає вам додаткові права, ми їх дотримуємося.',
      ],
    },
    {
      heading: 'Зміни цього повідомлення',
      paragraphs: [
        'Коли це повідомлення змінюється, разом з ним змінюється дата вгорі. Про суттєві зміни ми повідомляємо в сповіщеннях програми до того, як вони наберуть чинності.',
      ],
    },
  ],
};

const TERMS_UK: LegalDocument = {
  title: 'Умови використання',
  intro:
    'Ці умови стосуються настільної програми KALVERON Vuvi та облікового запису KALVERON Cloud, яким ви в ній користуєтеся. Створюючи обліковий запис або користуючись програмою, ви їх приймаєте.',
  sections: [
    {
      heading: 'Користування програмою',
      paragraphs: [
        'Ви можете встановлювати програму й користуватися нею для керування дронами, якими володієте або на роботу з якими маєте дозвіл. Не можна використовувати її, щоб звертатися до пристроїв чи мереж, сканувати їх або керувати ними без дозволу їхнього власника.',
      ],
    },
    {
      heading: 'Ваша відповідальність як оператора',
      paragraphs: [
        'Програма може змінювати налаштування дронів, встановлювати програмне забезпечення, блокувати й розблоковувати сховище, перезавантажувати й вимикати дрони та відкривати до них публічні адреси. Ці дії відбуваються на справжньому обладнанні. Ви відповідаєте за безпечне їх використання, за перевірку стану дрона перед дією та за дотримання авіаційних, радіочастотних правил і правил приватності, чинних там, де ви літаєте.',
      ],
    },
    {
      heading: 'Ваш обліковий запис і робочий простір',
      paragraphs: [
        'Нікому не повідомляйте свій пароль і повідомте нас, якщо вважаєте, що вашим обліковим записом скористався хтось інший. Власники та адміністратори робочих просторів вирішують, хто приєднується до простору і що може кожна роль, і відповідають за запрошених ними учасників.',
      ],
    },
    {
      heading: 'Допустиме використання хмарного сервісу',
      paragraphs: [
        'Не намагайтеся отримати дані робочих просторів, до яких ви не належите, перевантажувати сервіс або зберігати в ньому незаконний вміст. Ми можемо призупинити облікові записи, які це роблять.',
      ],
    },
    {
      heading: 'Оновлення та доступність',
      paragraphs: [
        'Програма перевіряє наявність підписаних оновлень і пропонує їх встановити. Ми докладаємо зусиль, щоб хмарний сервіс був доступний, але не обіцяємо безперервної роботи; поки сервіс недоступний, програма й далі працює з дронами у ваших мережах.',
      ],
    },
    {
      heading: 'Відмова від гарантій і відповідальність',
      paragraphs: [
        'Програма і сервіс надаються «як є», без гарантій понад ті, яких вимагає закон. Наскільки це дозволяє закон, KALVERON не відповідає за пошкодження дронів, корисного навантаження чи іншого майна або за втрату даних унаслідок користування програмою, зокрема дій з дронами, виконаних на ваш запит.',
      ],
    },
    {
      heading: 'Припинення користування',
      paragraphs: [
        'Ви можете будь-коли припинити користуватися програмою та видалити обліковий запис. Ми можемо закрити доступ обліковим записам, які порушують ці умови, попередивши про це, коли це можливо.',
      ],
    },
    {
      heading: 'Зміни цих умов',
      paragraphs: [
        'Коли ці умови змінюються, разом з ними змінюється дата вгорі. Подальше користування програмою після зміни означає, що ви приймаєте нові умови.',
      ],
    },
  ],
};

const DOCUMENTS: Readonly<Record<Lang, Readonly<Record<LegalDocumentName, LegalDocument>>>> = {
  EN: { privacy: PRIVACY_EN, terms: TERMS_EN },
  UA: { privacy: PRIVACY_UK, terms: TERMS_UK },
};

/** The document in the interface language: Ukrainian for "UA", else English. */
export function legalDocument(name: LegalDocumentName, lang: Lang): LegalDocument {
  return DOCUMENTS[lang][name];
}
