<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>BottomWidget</name>
    <message>
        <source>BottomWidget</source>
        <translation>BottomWidget</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Search options</source>
        <translation>Параметры поиска</translation>
    </message>
    <message>
        <source>Case sensitive</source>
        <translation>С учётом регистра</translation>
    </message>
    <message>
        <source>Only whole words</source>
        <translation>Только слова целиком</translation>
    </message>
    <message>
        <source>Select event to see details.</source>
        <translation>Выберите событие, чтобы увидеть подробности.</translation>
    </message>
    <message>
        <source>Event parameter</source>
        <translation>Параметр события</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Filter name</source>
        <translation>Условие фильтра</translation>
    </message>
    <message>
        <source>Filter value</source>
        <translation>Значение фильтра</translation>
    </message>
    <message>
        <source>From</source>
        <translation>С</translation>
    </message>
    <message>
        <source>To</source>
        <translation>По</translation>
    </message>
    <message>
        <source>Message ID</source>
        <translation>ID сообщения</translation>
    </message>
    <message>
        <source>Custom events</source>
        <translation>Пользовательские события</translation>
    </message>
    <message>
        <source>Event type</source>
        <translation>Тип события</translation>
    </message>
    <message>
        <source>Event type doesn&apos;t contain</source>
        <translation>Тип события не содержит</translation>
    </message>
    <message>
        <source>Event name contains text</source>
        <translation>Название события содержит текст</translation>
    </message>
    <message>
        <source>Event name doesn&apos;t contain</source>
        <translation>Название события не содержит</translation>
    </message>
    <message>
        <source>Priorities</source>
        <translation>Приоритеты</translation>
    </message>
</context>
<context>
    <name>Dictionary</name>
    <message>
        <source>emergency</source>
        <translation>авария</translation>
    </message>
    <message>
        <source>alert</source>
        <translation>тревога</translation>
    </message>
    <message>
        <source>critical</source>
        <translation>критический</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ошибка</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>предупреждение</translation>
    </message>
    <message>
        <source>notice</source>
        <translation>уведомление</translation>
    </message>
    <message>
        <source>info</source>
        <translation>информация</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>отладка</translation>
    </message>
</context>
<context>
    <name>EventsDataCopier</name>
    <message>
        <source>Event name</source>
        <translation>Название события</translation>
    </message>
    <message>
        <source>Message ID</source>
        <translation>ID сообщения</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Дата и время</translation>
    </message>
    <message>
        <source>Event type</source>
        <translation>Тип события</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Приоритет</translation>
    </message>
</context>
<context>
    <name>EventsModel</name>
    <message>
        <source>Date and time</source>
        <translation>Дата и время</translation>
    </message>
    <message>
        <source>Message ID</source>
        <translation>ID сообщения</translation>
    </message>
    <message>
        <source>Event type</source>
        <translation>Тип события</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Приоритет</translation>
    </message>
    <message>
        <source>Event name</source>
        <translation>Название события</translation>
    </message>
    <message>
        <source>This event may be altered: its compressed file failed its check.</source>
        <translation>Событие может быть искажено: его сжатый файл не прошёл проверку.</translation>
    </message>
</context>
<context>
    <name>EventsView</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>KelvHelpMenu</name>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>&amp;О программе «%1»</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>О &amp;Qt</translation>
    </message>
    <message>
        <source>Viewer of the operating system&apos;s journal of security events.</source>
        <translation>Просмотр журнала событий безопасности операционной системы.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Версия %1</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>О программе «%1»</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Viewer of the operating system&apos;s journal of security events.</source>
        <translation>Просмотр журнала событий безопасности операционной системы.</translation>
    </message>
    <message>
        <source>Only bring the running window to the front (for desktop launchers).</source>
        <translation>Только вывести запущенное окно на передний план (для значков запуска на рабочем столе).</translation>
    </message>
    <message>
        <source>Log files to open, each in a tab of its own.</source>
        <translation>Файлы журналов для открытия, каждый в своей вкладке.</translation>
    </message>
    <message>
        <source>[FILE...]</source>
        <translation>[ФАЙЛ...]</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The running viewer did not take the files to open.</source>
        <translation>Запущенная программа просмотра не приняла файлы для открытия.</translation>
    </message>
</context>
<context>
    <name>KelvIntegration</name>
    <message>
        <source>System events journal</source>
        <translation>Журнал системных событий</translation>
    </message>
</context>
<context>
    <name>LoadWarning</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Please wait, file loading is in progress...</source>
        <translation>Подождите, идёт загрузка файла...</translation>
    </message>
</context>
<context>
    <name>LogWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message numerus="yes">
        <source>%n new events</source>
        <translation>
            <numerusform>%n новое событие</numerusform>
            <numerusform>%n новых события</numerusform>
            <numerusform>%n новых событий</numerusform>
        </translation>
    </message>
    <message>
        <source>Show the newest events and follow the log again</source>
        <translation>Показать новые события и снова следить за журналом</translation>
    </message>
    <message>
        <source>No events match this filter.</source>
        <translation>Нет событий, подходящих под этот фильтр.</translation>
    </message>
    <message>
        <source>The log holds no events.</source>
        <translation>В журнале нет событий.</translation>
    </message>
    <message>
        <source>Can&apos;t open log file.</source>
        <translation>Не удаётся открыть файл журнала.</translation>
    </message>
    <message>
        <source>Can&apos;t open log file: %1</source>
        <translation>Не удаётся открыть файл журнала: %1</translation>
    </message>
    <message>
        <source>Events: </source>
        <translation>Событий: </translation>
    </message>
    <message>
        <source>Events loading failed.</source>
        <translation>Не удалось загрузить события.</translation>
    </message>
    <message>
        <source>The file is not a gzip-compressed log.</source>
        <translation>Файл не является журналом, сжатым gzip.</translation>
    </message>
    <message>
        <source>%1 is damaged: events %2–%3 may be altered, and its later events are lost.</source>
        <translation>Файл %1 повреждён: события %2–%3 могут быть искажены, а следующие за ними события файла утеряны.</translation>
    </message>
    <message>
        <source>%1 is damaged: events %2–%3 may be altered.</source>
        <translation>Файл %1 повреждён: события %2–%3 могут быть искажены.</translation>
    </message>
    <message>
        <source>%1 is damaged: the events after %2 are lost.</source>
        <translation>Файл %1 повреждён: события после %2 утеряны.</translation>
    </message>
    <message>
        <source>%1 is damaged: none of its events can be read.</source>
        <translation>Файл %1 повреждён: ни одно его событие не удаётся прочитать.</translation>
    </message>
    <message>
        <source>%1 is damaged: its events may be altered.</source>
        <translation>Файл %1 повреждён: его события могут быть искажены.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message numerus="yes">
        <source>%n lines could not be read as events</source>
        <translation>
            <numerusform>%n строку не удалось прочитать как событие</numerusform>
            <numerusform>%n строки не удалось прочитать как события</numerusform>
            <numerusform>%n строк не удалось прочитать как события</numerusform>
        </translation>
    </message>
    <message>
        <source>System events journal</source>
        <translation>Журнал системных событий</translation>
    </message>
    <message>
        <source>Open log</source>
        <translation>Открыть журнал</translation>
    </message>
    <message>
        <source>Open journal history</source>
        <translation>Открыть историю журнала</translation>
    </message>
    <message>
        <source>Open the main log and all its rotated logs as one</source>
        <translation>Открыть основной журнал и все его ротированные копии как один журнал</translation>
    </message>
    <message>
        <source>Journal history</source>
        <translation>История журнала</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Start reading</source>
        <translation>Начать чтение</translation>
    </message>
    <message>
        <source>Stop reading</source>
        <translation>Остановить чтение</translation>
    </message>
    <message>
        <source>Clear table</source>
        <translation>Очистить таблицу</translation>
    </message>
    <message>
        <source>Refresh log</source>
        <translation>Обновить журнал</translation>
    </message>
    <message>
        <source>Reload log</source>
        <translation>Перечитать журнал</translation>
    </message>
    <message>
        <source>Read the log again from its file</source>
        <translation>Заново прочитать журнал из файла</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Показывать подробности</translation>
    </message>
    <message>
        <source>Show timeline</source>
        <translation>Показывать шкалу времени</translation>
    </message>
    <message>
        <source>Filter by message ID</source>
        <translation>Фильтр по ID сообщения</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Добавить в избранное</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Удалить из избранного</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>Recently opened files</source>
        <translation>Недавно открытые файлы</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Журнал</translation>
    </message>
    <message>
        <source>Saved filters</source>
        <translation>Сохранённые фильтры</translation>
    </message>
    <message>
        <source>Favorite events</source>
        <translation>Избранные события</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Настройки</translation>
    </message>
    <message>
        <source>MAIN LOG</source>
        <translation>ОСНОВНОЙ ЖУРНАЛ</translation>
    </message>
    <message>
        <source> (filtered)</source>
        <translation> (отфильтровано)</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Event details</source>
        <translation>Подробности события</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Log export</source>
        <translation>Экспорт журнала</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Message filter</source>
        <translation>Фильтр сообщений</translation>
    </message>
    <message>
        <source>Summary of events</source>
        <translation>Сводка событий</translation>
    </message>
    <message>
        <source>Show log info</source>
        <translation>Сведения о журнале</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Notification settings</source>
        <translation>Настройки уведомлений</translation>
    </message>
    <message>
        <source>Disable notifications sending</source>
        <translation>Отключить отправку уведомлений</translation>
    </message>
    <message>
        <source>Enable notifications sending</source>
        <translation>Включить отправку уведомлений</translation>
    </message>
    <message>
        <source>Edit list</source>
        <translation>Изменить список</translation>
    </message>
    <message>
        <source>Events exported to %1.</source>
        <translation>События экспортированы в %1.</translation>
    </message>
    <message>
        <source>Close tab</source>
        <translation>Закрыть вкладку</translation>
    </message>
    <message>
        <source>Next tab</source>
        <translation>Следующая вкладка</translation>
    </message>
    <message>
        <source>Previous tab</source>
        <translation>Предыдущая вкладка</translation>
    </message>
    <message>
        <source>Search events</source>
        <translation>Поиск событий</translation>
    </message>
</context>
<context>
    <name>OutputController</name>
    <message>
        <source>Print events</source>
        <translation>Печать событий</translation>
    </message>
    <message>
        <source>Export events</source>
        <translation>Экспорт событий</translation>
    </message>
    <message>
        <source>An export or print of this log is still running.</source>
        <translation>Экспорт или печать этого журнала ещё не завершены.</translation>
    </message>
    <message>
        <source>A print job is still running.</source>
        <translation>Задание печати ещё выполняется.</translation>
    </message>
    <message>
        <source>The file name %1 ends with none of %2. Nothing was written.</source>
        <translation>Имя файла %1 не оканчивается ни на одно из: %2. Ничего не записано.</translation>
    </message>
    <message>
        <source>The events could not be exported to %1.
%2</source>
        <translation>Не удалось экспортировать события в %1.
%2</translation>
    </message>
    <message>
        <source>events</source>
        <translation>события</translation>
    </message>
    <message>
        <source>%1 is a log open in this window. Exporting into it would destroy the events it holds: choose another file.</source>
        <translation>%1 — журнал, открытый в этом окне. Экспорт в него уничтожил бы хранящиеся в нём события: выберите другой файл.</translation>
    </message>
</context>
<context>
    <name>ColumnChooser</name>
    <message numerus="yes">
        <source>%1 of %n columns</source>
        <translation>
            <numerusform>%1 из %n столбца</numerusform>
            <numerusform>%1 из %n столбцов</numerusform>
            <numerusform>%1 из %n столбцов</numerusform>
        </translation>
    </message>
    <message>
        <source>Show columns</source>
        <translation>Показать столбцы</translation>
    </message>
</context>
<context>
    <name>PageWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Первая страница</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Предыдущая страница</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Следующая страница</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Последняя страница</translation>
    </message>
    <message>
        <source> of </source>
        <translation> из </translation>
    </message>
</context>
<context>
    <name>TimelineWidget</name>
    <message>
        <source>Fit</source>
        <translation>Вписать</translation>
    </message>
    <message>
        <source>Show the whole log</source>
        <translation>Показать весь журнал</translation>
    </message>
    <message>
        <source>Logarithmic scale</source>
        <translation>Логарифмическая шкала</translation>
    </message>
    <message>
        <source>Bar heights by the logarithm of the number of events</source>
        <translation>Высота столбцов по логарифму числа событий</translation>
    </message>
    <message>
        <source>%1–%2</source>
        <translation>%1–%2</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Шкала времени</translation>
    </message>
    <message>
        <source>No events</source>
        <translation>Нет событий</translation>
    </message>
    <message>
        <source>Events without a valid date (not drawn): %1</source>
        <translation>События без правильной даты (не показаны): %1</translation>
    </message>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>Events: %1</source>
        <translation>Событий: %1</translation>
    </message>
    <message>
        <source>No priority</source>
        <translation>Без приоритета</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>MAC level: %1, MIC level: %2, MAC categories: %3</source>
        <translation>Уровень конфиденциальности: %1, уровень целостности: %2, категории: %3</translation>
    </message>
    <message>
        <source>Account type</source>
        <translation>Тип учётной записи</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Действие</translation>
    </message>
    <message>
        <source>Arguments</source>
        <translation>Аргументы</translation>
    </message>
    <message>
        <source>Event initiator ID</source>
        <translation>ID инициатора события</translation>
    </message>
    <message>
        <source>MAC categories</source>
        <translation>Категории конфиденциальности</translation>
    </message>
    <message>
        <source>Command prompt arguments</source>
        <translation>Аргументы командной строки</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Команда</translation>
    </message>
    <message>
        <source>Connection name</source>
        <translation>Имя подключения</translation>
    </message>
    <message>
        <source>Authorization attempts maximum</source>
        <translation>Максимум попыток авторизации</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Каталог</translation>
    </message>
    <message>
        <source>Event ending time</source>
        <translation>Время окончания события</translation>
    </message>
    <message>
        <source>Event triggered program</source>
        <translation>Программа, вызвавшая событие</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Шлюз</translation>
    </message>
    <message>
        <source>Group ID</source>
        <translation>ID группы</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Группа</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Узел</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Интерфейс</translation>
    </message>
    <message>
        <source>IP-address</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <source>Old IP-address</source>
        <translation>Прежний IP-адрес</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Ключ</translation>
    </message>
    <message>
        <source>MAC level</source>
        <translation>Уровень конфиденциальности</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Производитель</translation>
    </message>
    <message>
        <source>Access rights</source>
        <translation>Права доступа</translation>
    </message>
    <message>
        <source>Module</source>
        <translation>Модуль</translation>
    </message>
    <message>
        <source>DNS-server</source>
        <translation>DNS-сервер</translation>
    </message>
    <message>
        <source>Subnet mask</source>
        <translation>Маска подсети</translation>
    </message>
    <message>
        <source>Object label</source>
        <translation>Метка объекта</translation>
    </message>
    <message>
        <source>New object label</source>
        <translation>Новая метка объекта</translation>
    </message>
    <message>
        <source>Performed on behalf of a superuser</source>
        <translation>Выполнено от имени суперпользователя</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>да</translation>
    </message>
    <message>
        <source>no</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Package</source>
        <translation>Пакет</translation>
    </message>
    <message>
        <source>Object path</source>
        <translation>Путь к объекту</translation>
    </message>
    <message>
        <source>Process ID</source>
        <translation>ID процесса</translation>
    </message>
    <message>
        <source>Parent process ID</source>
        <translation>ID родительского процесса</translation>
    </message>
    <message>
        <source>Product ID</source>
        <translation>ID продукта</translation>
    </message>
    <message>
        <source>Product name</source>
        <translation>Название продукта</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>success</source>
        <translation>успех</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>неудача</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Сигнал</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Event starting time</source>
        <translation>Время начала события</translation>
    </message>
    <message>
        <source>Current state</source>
        <translation>Текущее состояние</translation>
    </message>
    <message>
        <source>enabled</source>
        <translation>включено</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>выключено</translation>
    </message>
    <message>
        <source>Subject label</source>
        <translation>Метка субъекта</translation>
    </message>
    <message>
        <source>Operation success status</source>
        <translation>Успешность операции</translation>
    </message>
    <message>
        <source>Failed authorization attempts</source>
        <translation>Неудачных попыток авторизации</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation>Терминал</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Event type</source>
        <translation>Тип события</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>ID пользователя</translation>
    </message>
    <message>
        <source>Undefined information</source>
        <translation>Неопределённые сведения</translation>
    </message>
    <message>
        <source>Record unique ID</source>
        <translation>Уникальный ID записи</translation>
    </message>
    <message>
        <source>UNIX time label</source>
        <translation>Метка времени UNIX</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Vendor ID</source>
        <translation>ID производителя</translation>
    </message>
    <message>
        <source>emergency</source>
        <translation>авария</translation>
    </message>
    <message>
        <source>alert</source>
        <translation>тревога</translation>
    </message>
    <message>
        <source>critical</source>
        <translation>критический</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ошибка</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>предупреждение</translation>
    </message>
    <message>
        <source>notice</source>
        <translation>уведомление</translation>
    </message>
    <message>
        <source>informational</source>
        <translation>информационный</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>отладка</translation>
    </message>
</context>
<context>
    <name>DetailsWindow</name>
    <message>
        <source>Event details</source>
        <translation>Подробности события</translation>
    </message>
    <message>
        <source>Event %1 of %2</source>
        <translation>Событие %1 из %2</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>Файл: %1</translation>
    </message>
    <message>
        <source>Previous message</source>
        <translation>Предыдущее сообщение</translation>
    </message>
    <message>
        <source>Next message</source>
        <translation>Следующее сообщение</translation>
    </message>
    <message>
        <source>Print message</source>
        <translation>Печать сообщения</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>EVENT DETAILS</source>
        <translation>ПОДРОБНОСТИ СОБЫТИЯ</translation>
    </message>
</context>
<context>
    <name>TextViewWindow</name>
    <message>
        <source>Text view</source>
        <translation>Просмотр текста</translation>
    </message>
</context>
<context>
    <name>SummaryDialog</name>
    <message>
        <source>Summary of events</source>
        <translation>Сводка событий</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Приоритет</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Сутки</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Неделя</translation>
    </message>
</context>
<context>
    <name>LogInfoWindow</name>
    <message>
        <source>Reason</source>
        <translation>Причина</translation>
    </message>
    <message>
        <source>Symbolic link</source>
        <translation>Символическая ссылка</translation>
    </message>
    <message>
        <source>Symbolic link to %1</source>
        <translation>Символическая ссылка на %1</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Не обычный файл</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>Не удаётся прочитать: %1</translation>
    </message>
    <message>
        <source>Not a gzip file</source>
        <translation>Не файл gzip</translation>
    </message>
    <message numerus="yes">
        <source>Skipped files (%n)</source>
        <translation>
            <numerusform>Пропущенные файлы (%n)</numerusform>
            <numerusform>Пропущенные файлы (%n)</numerusform>
            <numerusform>Пропущенные файлы (%n)</numerusform>
        </translation>
    </message>
    <message>
        <source>Log file information</source>
        <translation>Сведения о файле журнала</translation>
    </message>
    <message>
        <source>Log name:</source>
        <translation>Имя журнала:</translation>
    </message>
    <message>
        <source>Log size:</source>
        <translation>Размер журнала:</translation>
    </message>
    <message>
        <source>Birth time:</source>
        <translation>Время создания:</translation>
    </message>
    <message>
        <source>Last modified:</source>
        <translation>Последнее изменение:</translation>
    </message>
    <message>
        <source>Rotation scheme:</source>
        <translation>Схема ротации:</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>байт</translation>
    </message>
    <message>
        <source>kilobytes</source>
        <translation>килобайт</translation>
    </message>
    <message>
        <source>megabytes</source>
        <translation>мегабайт</translation>
    </message>
    <message>
        <source>gigabytes</source>
        <translation>гигабайт</translation>
    </message>
    <message>
        <source>daily</source>
        <translation>ежедневно</translation>
    </message>
    <message>
        <source>weekly</source>
        <translation>еженедельно</translation>
    </message>
    <message>
        <source>monthly</source>
        <translation>ежемесячно</translation>
    </message>
    <message>
        <source>yearly</source>
        <translation>ежегодно</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
</context>
<context>
    <name>NotificationCommands</name>
    <message>
        <source>kelv-admin-events is not installed.</source>
        <translation>Программа kelv-admin-events не установлена.</translation>
    </message>
    <message>
        <source>KAuth returned an error code: </source>
        <translation>KAuth вернул код ошибки: </translation>
    </message>
</context>
<context>
    <name>FilterWindow</name>
    <message>
        <source>Message filter</source>
        <translation>Фильтр сообщений</translation>
    </message>
    <message>
        <source>Saved filters</source>
        <translation>Сохранённые фильтры</translation>
    </message>
    <message>
        <source>Save filter</source>
        <translation>Сохранить фильтр</translation>
    </message>
    <message>
        <source>Save filter as</source>
        <translation>Сохранить фильтр как</translation>
    </message>
    <message>
        <source>Delete filter</source>
        <translation>Удалить фильтр</translation>
    </message>
    <message>
        <source>Main parameters</source>
        <translation>Основные параметры</translation>
    </message>
    <message>
        <source>Additional parameters</source>
        <translation>Дополнительные параметры</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>keyword search...</source>
        <translation>поиск по ключевому слову...</translation>
    </message>
    <message>
        <source>From</source>
        <translation>С</translation>
    </message>
    <message>
        <source>To</source>
        <translation>По</translation>
    </message>
    <message>
        <source>Message ID</source>
        <translation>ID сообщения</translation>
    </message>
    <message>
        <source>Event type</source>
        <translation>Тип события</translation>
    </message>
    <message>
        <source>Event types</source>
        <translation>Типы событий</translation>
    </message>
    <message>
        <source>Event name contains text</source>
        <translation>Название события содержит текст</translation>
    </message>
    <message>
        <source>authorization</source>
        <translation>авторизация</translation>
    </message>
    <message>
        <source>Event name doesn&apos;t contain</source>
        <translation>Название события не содержит</translation>
    </message>
    <message>
        <source>succeeded</source>
        <translation>успешно</translation>
    </message>
    <message>
        <source>Message sources</source>
        <translation>Источники сообщений</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Приоритет</translation>
    </message>
    <message>
        <source> is empty.</source>
        <translation> не заполнено.</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Custom events</source>
        <translation>Пользовательские события</translation>
    </message>
    <message>
        <source>No filters selected.</source>
        <translation>Не выбрано ни одного условия фильтра.</translation>
    </message>
    <message>
        <source>Start time is greater than current.</source>
        <translation>Время начала больше текущего.</translation>
    </message>
    <message>
        <source>Start time is greater than end time.</source>
        <translation>Время начала больше времени окончания.</translation>
    </message>
    <message>
        <source>Message ID is empty</source>
        <translation>ID сообщения не заполнен</translation>
    </message>
    <message>
        <source>No event types selected.</source>
        <translation>Не выбрано ни одного типа событий.</translation>
    </message>
    <message>
        <source>is empty.</source>
        <translation>не заполнено.</translation>
    </message>
    <message>
        <source>is a part of</source>
        <translation>является частью</translation>
    </message>
    <message>
        <source>No message priorities selected.</source>
        <translation>Не выбрано ни одного приоритета сообщений.</translation>
    </message>
    <message>
        <source>The search field is empty</source>
        <translation>Поле поиска не заполнено</translation>
    </message>
    <message>
        <source>The keyword is longer than %1 characters.</source>
        <translation>Ключевое слово длиннее %1 символов.</translation>
    </message>
    <message>
        <source> is incorrect.</source>
        <translation> заполнено неверно.</translation>
    </message>
    <message>
        <source>Not selected</source>
        <translation>Не выбран</translation>
    </message>
    <message>
        <source>Event_Log_Filter_</source>
        <translation>Фильтр_журнала_событий_</translation>
    </message>
    <message>
        <source>Filter saving</source>
        <translation>Сохранение фильтра</translation>
    </message>
    <message>
        <source>Do you want to rewrite selected filter?</source>
        <translation>Перезаписать выбранный фильтр?</translation>
    </message>
    <message>
        <source>Filter deleting</source>
        <translation>Удаление фильтра</translation>
    </message>
    <message>
        <source>Do you want to delete selected filter?</source>
        <translation>Удалить выбранный фильтр?</translation>
    </message>
</context>
<context>
    <name>CheckableComboBox</name>
    <message>
        <source>None</source>
        <translation>Ничего</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>Выбрано: %1</translation>
    </message>
</context>
<context>
    <name>SearchParametersEditor</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Case sensitive</source>
        <translation>С учётом регистра</translation>
    </message>
    <message>
        <source>Only whole words</source>
        <translation>Только слова целиком</translation>
    </message>
</context>
<context>
    <name>FilterHandler</name>
    <message>
        <source>Filter saving</source>
        <translation>Сохранение фильтра</translation>
    </message>
    <message>
        <source>Filter name</source>
        <translation>Имя фильтра</translation>
    </message>
    <message>
        <source>Filter with this name already exists. Do you want to rewrite selected filter?</source>
        <translation>Фильтр с таким именем уже существует. Перезаписать выбранный фильтр?</translation>
    </message>
</context>
<context>
    <name>FavoriteIdsEditor</name>
    <message>
        <source>Favorite message IDs</source>
        <translation>Избранные ID сообщений</translation>
    </message>
    <message>
        <source>This ID is already in the favorites.</source>
        <translation>Этот ID уже есть в избранном.</translation>
    </message>
</context>
<context>
    <name>JournalSettings</name>
    <message>
        <source>Application settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Main log file</source>
        <translation>Основной файл журнала</translation>
    </message>
    <message>
        <source>Messages per page</source>
        <translation>Сообщений на странице</translation>
    </message>
    <message>
        <source>New main log file path will be applied after restart.</source>
        <translation>Новый путь к основному файлу журнала будет применён после перезапуска.</translation>
    </message>
</context>
<context>
    <name>PrinterDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>current page messages</source>
        <translation>сообщения текущей страницы</translation>
    </message>
    <message>
        <source>selected messages</source>
        <translation>выбранные сообщения</translation>
    </message>
    <message>
        <source>all messages</source>
        <translation>все сообщения</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Printing all messages</source>
        <translation>Печать всех сообщений</translation>
    </message>
    <message>
        <source>Attention!
Trying to print whole journal can cause lack of memory and undefined behavior of printing subsystem, this application or other components.</source>
        <translation>Внимание!
Попытка напечатать весь журнал может привести к нехватке памяти и непредсказуемому поведению подсистемы печати, этого приложения или других компонентов.</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>current page messages</source>
        <translation>сообщения текущей страницы</translation>
    </message>
    <message>
        <source>selected messages</source>
        <translation>выбранные сообщения</translation>
    </message>
    <message>
        <source>all messages</source>
        <translation>все сообщения</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>EventsPrinter</name>
    <message>
        <source>№</source>
        <translation>№</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Дата и время</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Severity</source>
        <translation>Важность</translation>
    </message>
    <message>
        <source>Event name</source>
        <translation>Название события</translation>
    </message>
    <message>
        <source>Additional info</source>
        <translation>Дополнительная информация</translation>
    </message>
    <message>
        <source>LOG REPORT</source>
        <translation>ОТЧЁТ ПО ЖУРНАЛУ</translation>
    </message>
</context>
<context>
    <name>EventWriters</name>
    <message>
        <source>The log can no longer be read.</source>
        <translation>Журнал больше не удаётся прочитать.</translation>
    </message>
    <message>
        <source>The temporary folder %1 cannot hold the exported rows: %2</source>
        <translation>Временная папка %1 не может вместить экспортируемые строки: %2</translation>
    </message>
</context>
<context>
    <name>ExportFormats</name>
    <message>
        <source>JSON</source>
        <translation>JSON</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Журнал</translation>
    </message>
</context>
<context>
    <name>SafeFileWriter</name>
    <message>
        <source>%1 is not a regular file.</source>
        <translation>%1 — не обычный файл.</translation>
    </message>
</context>
</TS>
