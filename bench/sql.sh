# SQL of the benchmark, one function per text; sourced by bench/run.sh. Each function prints
# SQL for the mariadb client. Values are derived from the sequence number only (and today's
# date), so two runs on the same day see the same data.

# Creates database $1 from a schema file $2.
sql_base_nueva() {
    echo "DROP DATABASE IF EXISTS \`$1\`; CREATE DATABASE \`$1\` CHARACTER SET utf8mb4; USE \`$1\`;"
    cat "$2"
}

# The sequence engine's table for 1..n; nothing is generated for 0.
seq_de() { echo "seq_1_to_$1"; }

# sql_genera HOST PLATAFORMA CLIENTES TICKETS BONOS AJUSTES PROMOCIONES
sql_genera() {
    local h=$1 p=$2 c=$3 t=$4 b=$5 a=$6 pr=$7
    cat <<SQL
SET NAMES utf8mb4;
USE \`$p\`;
INSERT INTO \`$h\`.configura (Dato, Valor, Tipo, Descripcion) VALUES
  ('UCL_Quirolan', '0', 'N', 'Ultimo cliente leído, Quirolan'),
  ('UFS_Quirolan', DATE_FORMAT(CURDATE() - INTERVAL 60 DAY, '%Y-%m-%d'), 'F', 'Ultima fecha en que subieron ventas, Quirolan'),
  ('UPL_Quirolan', '0', 'N', 'Ultima promoción leída, Quirolan');
SQL
    [ "$c" -gt 0 ] && cat <<SQL
INSERT INTO \`$p\`.clientes (id_cliente, Nombre, Apellidos, Tarjeta, tel_casa, sms_cel, Calle, numero_ext,
                             numero_int, Colonia, Localidad, Estado, CP, fecha_registro)
SELECT seq,
       ELT(1 + seq % 10, 'José', 'María', 'Ángel', 'Sofía', 'Raúl', 'Inés', 'Jesús', 'Lucía', 'Óscar', 'Begoña'),
       IF(seq % 97 = 0, NULL, CONCAT(ELT(1 + (seq DIV 10) % 8, 'Pérez', 'Núñez', 'Gómez', 'Ibáñez', 'López', 'Muñoz',
                                         'Chávez', 'Martínez'), ' ',
                                     ELT(1 + (seq DIV 80) % 5, 'Díaz', 'Ruiz', 'Peña', 'Sáenz', 'Castañeda'))),
       CONCAT('qr', LPAD(seq, 12, '0'), IF(seq % 50 = 0, '-tarjeta-larga', '')),
       CONCAT('55', LPAD(seq * 7 % 100000000, 8, '0')),
       IF(seq % 3 = 0, NULL, CONCAT('55', LPAD(seq * 13 % 100000000, 8, '0'))),
       CONCAT('Calle de la Montaña ', seq % 300), CAST(1 + seq % 999 AS CHAR),
       IF(seq % 4 = 0, CONCAT('int ', seq % 20), NULL),
       ELT(1 + seq % 5, 'Centro', 'Jardines del Pedregal', 'Niños Héroes', 'San Ángel', 'Coyoacán'),
       ELT(1 + seq % 3, 'Mérida', 'Querétaro', 'Cancún'), ELT(1 + seq % 3, 'Yucatán', 'Querétaro', 'Quintana Roo'),
       LPAD(seq % 100000, 5, '0'), CURDATE() - INTERVAL (seq % 700) DAY
FROM $(seq_de "$c");
SQL
    cat <<SQL
INSERT INTO \`$h\`.cupones (Id, IdRemoto, Codigo, Descripcion, Tipo, puntos)
SELECT seq, seq, CONCAT('CUP', seq), CONCAT('CUPÓN ', seq), 'P', 10 FROM seq_1_to_100;
SQL
    [ "$t" -gt 0 ] && cat <<SQL
INSERT INTO \`$h\`.tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId)
SELECT seq, CURDATE() - INTERVAL (seq % 30) DAY, SEC_TO_TIME(28800 + (seq * 37) % 50000),
       CAST(1 + (seq * 7919) % GREATEST($c, 1) AS CHAR), ROUND(50 + (seq * 131) % 5000 + (seq % 100) / 100, 2),
       ELT(1 + seq % 3, 'CAJERO1', 'MESERO2', 'GERENTE'),
       IF(seq % 10 = 3, 0, 1 + seq % 200), IF(seq % 10 IN (3, 7), 5 + seq % 50, 0),
       IF(seq % 8 = 0, 1 + seq % 100, 0)
FROM $(seq_de "$t");
SQL
    [ "$b" -gt 0 ] && cat <<SQL
INSERT INTO \`$p\`.log_saldos (id_cliente, operacion, puntos, Cancelado, Fecha, razon, Adicional, Usuario)
SELECT 1 + (seq * 104729) % GREATEST($c, 1), ELT(1 + seq % 4, 'abono', 'ABONO', 'Abono', 'cargo'), 10 + seq % 90, 0,
       CAST(CURDATE() AS DATETIME) - INTERVAL (seq % 30) DAY + INTERVAL ((seq * 17) % 86400) SECOND,
       CONCAT(ELT(1 + seq % 3, 'Bono de bienvenida', 'Bono de cumpleaños', 'Compensación'), ' #', seq), 1, 'QUIROLAN'
FROM $(seq_de "$b");
SQL
    [ "$a" -gt 0 ] && cat <<SQL
INSERT INTO \`$h\`.edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket)
SELECT CAST(1 + (seq * 7907) % GREATEST($c, 1) AS CHAR),
       CONCAT('Ajuste manual ', ELT(1 + seq % 3, 'cortesía', 'corrección', 'queja'), ' #', seq),
       CURDATE() - INTERVAL (seq % 30) DAY, TIME_FORMAT(SEC_TO_TIME((seq * 53) % 86400), '%H:%i:%s'),
       IF(seq % 3 = 0, 0, 1 + seq % 40), IF(seq % 3 = 0, 1 + seq % 25, 0), 'GERENTE', 0
FROM $(seq_de "$a");
SQL
    [ "$pr" -gt 0 ] && cat <<SQL
INSERT INTO \`$p\`.promociones (id_promocion, codigo, nombre, puntos, descuento, tipo, fecha_inicio, fecha_limite)
SELECT seq, CONCAT('prm', seq), CONCAT('Promoción ', ELT(1 + seq % 3, 'café', 'niños', 'martes'), ' ', seq),
       ELT(1 + seq % 5, '2x', '15', '0', 'x', NULL), (seq % 30) / 100,
       ELT(1 + seq % 4, 'puntos', 'Puntos y descuento', 'descuento', NULL),
       CURDATE() - INTERVAL (seq % 60) DAY, IF(seq % 7 = 0, NULL, CURDATE() + INTERVAL (seq % 90) DAY)
FROM $(seq_de "$pr");
SQL
    true
}

# sql_copia ORIGEN DESTINO: a fresh copy of a database, tables and rows.
sql_copia() {
    local o=$1 d=$2 tabla
    echo "DROP DATABASE IF EXISTS \`$d\`; CREATE DATABASE \`$d\` CHARACTER SET utf8mb4;"
    for tabla in $(tablas_de "$o"); do
        echo "CREATE TABLE \`$d\`.\`$tabla\` LIKE \`$o\`.\`$tabla\`;"
        echo "INSERT INTO \`$d\`.\`$tabla\` SELECT * FROM \`$o\`.\`$tabla\`;"
    done
}

# The leading number of a text as the program's vxVal reads it (0 when none), for SQL.
vxval() { echo "CAST(IFNULL(NULLIF(REGEXP_SUBSTR(TRIM($1), '^-?[0-9]*[.]?[0-9]+'), ''), '0') AS DECIMAL(14,2))"; }

# The reference of "/c": the same new host customers in one INSERT ... SELECT.
sql_ref_clientes() {
    local h=$1 p=$2
    cat <<SQL
SET NAMES utf8mb4;
SET @m = (SELECT CAST(Valor AS SIGNED) FROM \`$h\`.configura WHERE Dato = 'UCL_Quirolan');
INSERT INTO \`$h\`.clientes (Clave, Nombre, ClaveAdicional, Telefono1, Calle, NumExterior, NumInterior, Telefono2,
                             Colonia, Localidad, Estado, CP, FechaRegistro)
SELECT CAST(c.id_cliente AS CHAR), UPPER(LEFT(CONCAT(IFNULL(c.Nombre, ''), ' ', IFNULL(c.Apellidos, '')), 120)),
       LEFT(IFNULL(c.Tarjeta, ''), 20), UPPER(LEFT(IFNULL(c.tel_casa, ''), 25)), UPPER(LEFT(IFNULL(c.Calle, ''), 100)),
       UPPER(LEFT(IFNULL(c.numero_ext, ''), 40)), UPPER(LEFT(IFNULL(c.numero_int, ''), 40)),
       UPPER(LEFT(IFNULL(c.sms_cel, ''), 25)), UPPER(LEFT(IFNULL(c.Colonia, ''), 100)),
       UPPER(LEFT(IFNULL(c.Localidad, ''), 30)), UPPER(LEFT(IFNULL(c.Estado, ''), 30)), UPPER(LEFT(IFNULL(c.CP, ''), 10)),
       c.fecha_registro
FROM \`$p\`.clientes c
WHERE c.id_cliente > @m
  AND NOT EXISTS (SELECT 1 FROM \`$h\`.clientes x WHERE x.Clave = CAST(c.id_cliente AS CHAR));
UPDATE \`$h\`.configura SET Valor = (SELECT MAX(id_cliente) FROM \`$p\`.clientes)
WHERE Dato = 'UCL_Quirolan' AND EXISTS (SELECT 1 FROM \`$p\`.clientes WHERE id_cliente > @m);
SQL
}

# The reference of "/v": bonuses down, adjustments up, tickets up, each one statement.
sql_ref_ventas() {
    local h=$1 p=$2
    local fecha_ticket="CONCAT(DATE_FORMAT(t.Fecha, '%Y-%m-%d '), TIME_FORMAT(t.Hora, '%H:%i:%s'))"
    local filtro_ticket="t.Cliente <> '' AND t.Fecha >= @M AND t.Cliente REGEXP '^[0-9]+\$'
      AND NOT EXISTS (SELECT 1 FROM \`$p\`.log_saldos l WHERE l.id_cliente = t.Cliente AND l.Ticket = CAST(t.Venta AS CHAR))"
    cat <<SQL
SET NAMES utf8mb4;
SET @M = (SELECT Valor FROM \`$h\`.configura WHERE Dato = 'UFS_Quirolan');
SET @antes = (SELECT IFNULL(MAX(Id), 0) FROM \`$h\`.edoctapuntos);
INSERT INTO \`$h\`.edoctapuntos (Fecha, Hora, Clave, Concepto, Entrada, Salida, Usuario)
SELECT DATE(l.Fecha), DATE_FORMAT(l.Fecha, '%H:%i:%s'), CAST(l.id_cliente AS CHAR), LEFT(l.razon, 70),
       IF(LOWER(l.operacion) = 'abono', l.puntos, 0), IF(LOWER(l.operacion) = 'abono', 0, l.puntos), 'PLUGIN'
FROM \`$p\`.log_saldos l
WHERE l.Fecha >= @M AND l.Adicional = 1
  AND NOT EXISTS (SELECT 1 FROM \`$h\`.edoctapuntos e
                  WHERE e.Clave = CAST(l.id_cliente AS CHAR) AND e.Concepto = LEFT(l.razon, 70)
                    AND e.Fecha = DATE(l.Fecha) AND e.Hora = DATE_FORMAT(l.Fecha, '%H:%i:%s') AND e.Ticket = 0)
ORDER BY l.id_transaccion;
UPDATE \`$h\`.clientes c
JOIN (SELECT Clave, SUM(Entrada - Salida) AS d FROM \`$h\`.edoctapuntos WHERE Id > @antes GROUP BY Clave) x
  ON x.Clave = c.Clave
SET c.Puntos = IFNULL(c.Puntos, 0) + x.d;
INSERT INTO \`$p\`.log_saldos (id_cliente, Ticket, operacion, puntos, Promocion, Venta, Fecha, razon, Usuario)
SELECT e.Clave, '', IF(e.Entrada > 0, 'ABONO', 'CARGO'), IF(e.Entrada > 0, e.Entrada, e.Salida), '', NULL,
       CONCAT(DATE_FORMAT(e.Fecha, '%Y-%m-%d '), e.Hora), e.Concepto, e.Usuario
FROM \`$h\`.edoctapuntos e
WHERE e.Fecha >= @M AND e.Ticket = 0
  AND NOT EXISTS (SELECT 1 FROM \`$p\`.log_saldos l
                  WHERE l.id_cliente = e.Clave AND l.Fecha = CONCAT(DATE_FORMAT(e.Fecha, '%Y-%m-%d '), e.Hora)
                    AND l.razon = e.Concepto)
ORDER BY e.Id;
INSERT INTO \`$p\`.log_saldos (id_cliente, Promocion, Ticket, operacion, Fecha, Venta, razon, Usuario, puntos)
SELECT id_cliente, Promocion, Ticket, operacion, Fecha, Venta, razon, Usuario, puntos FROM (
  SELECT t.Cliente AS id_cliente, IFNULL(c.Codigo, '') AS Promocion, CAST(t.Venta AS CHAR) AS Ticket,
         'ABONO' AS operacion, $fecha_ticket AS Fecha, t.Total AS Venta,
         CONCAT('TICKET ', t.Venta, ' POR \$', FORMAT(t.Total, 2, 'en_US'),
                IF(c.Id IS NULL, '', CONCAT(' PROMOCION ', c.Codigo))) AS razon,
         t.Usuario, t.Puntos AS puntos, t.Venta AS orden1, 1 AS orden2
  FROM \`$h\`.tickets t LEFT JOIN \`$h\`.cupones c ON t.CpnId <> 0 AND c.Id = t.CpnId
  WHERE t.Puntos <> 0 AND $filtro_ticket
  UNION ALL
  SELECT t.Cliente, '', CAST(t.Venta AS CHAR), 'CARGO', $fecha_ticket, t.Total, CONCAT('TICKET ', t.Venta),
         t.Usuario, t.PuntosUsados, t.Venta, 2
  FROM \`$h\`.tickets t
  WHERE t.PuntosUsados <> 0 AND $filtro_ticket
) x ORDER BY orden1, orden2;
UPDATE \`$h\`.configura
SET Valor = (SELECT DATE_FORMAT(MAX(t.Fecha), '%Y-%m-%d') FROM \`$h\`.tickets t
             WHERE (t.Puntos <> 0 OR t.PuntosUsados <> 0) AND t.Cliente <> '' AND t.Fecha >= @M)
WHERE Dato = 'UFS_Quirolan'
  AND EXISTS (SELECT 1 FROM \`$h\`.tickets t
              WHERE (t.Puntos <> 0 OR t.PuntosUsados <> 0) AND t.Cliente <> '' AND t.Fecha >= @M);
SQL
}

# The reference of "/p": the coupons replaced by the platform's promotions.
sql_ref_promociones() {
    local h=$1 p=$2
    cat <<SQL
SET NAMES utf8mb4;
SET @hay = (SELECT COUNT(*) FROM \`$p\`.promociones);
TRUNCATE TABLE \`$h\`.cupones;
INSERT INTO \`$h\`.cupones (IdRemoto, Codigo, Descripcion, Tipo, FactorDePuntos, puntos, Descuento,
                            InicioPromocion, FinPromocion)
SELECT pr.id_promocion, UPPER(IFNULL(pr.codigo, '')), UPPER(IFNULL(pr.nombre, '')),
       CASE LOWER(IFNULL(pr.tipo, '')) WHEN 'puntos' THEN 'P' WHEN 'puntos y descuento' THEN 'A' ELSE 'D' END,
       IF(LOWER(pr.puntos) LIKE '%x%', $(vxval "REPLACE(LOWER(pr.puntos), 'x', '')"), 0),
       IF(pr.puntos IS NOT NULL AND LOWER(pr.puntos) NOT LIKE '%x%', $(vxval pr.puntos), 0),
       IFNULL(pr.descuento, 0) * 100, pr.fecha_inicio, pr.fecha_limite
FROM \`$p\`.promociones pr
WHERE pr.fila = (SELECT MIN(f.fila) FROM \`$p\`.promociones f WHERE f.id_promocion = pr.id_promocion)
ORDER BY pr.fila;
UPDATE \`$h\`.configura SET Valor = (SELECT id_promocion FROM \`$p\`.promociones ORDER BY fila DESC LIMIT 1)
WHERE Dato = 'UPL_Quirolan' AND @hay > 0;
SQL
}

# What a job leaves behind, as counts and order-free checksums, to tell whether the job and the
# reference wrote the same rows (keys assigned by the database left out).
sql_huella() {
    local h=$1 p=$2
    cat <<SQL
SET NAMES utf8mb4;
SELECT 'clientes', COUNT(*), IFNULL(SUM(CRC32(CONCAT_WS('|', Clave, Nombre, ClaveAdicional, Telefono1, Telefono2, Calle,
       NumExterior, NumInterior, Colonia, Localidad, Estado, CP, FechaRegistro))), 0) FROM \`$h\`.clientes;
SELECT 'saldos', COUNT(*), IFNULL(SUM(CRC32(CONCAT_WS('|', Clave, IFNULL(Puntos, 0) + 0))), 0) FROM \`$h\`.clientes;
SELECT 'edoctapuntos', COUNT(*), IFNULL(SUM(CRC32(CONCAT_WS('|', Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario,
       Ticket))), 0) FROM \`$h\`.edoctapuntos;
SELECT 'log_saldos', COUNT(*), IFNULL(SUM(CRC32(CONCAT_WS('|', id_cliente, operacion, puntos, Cancelado, Fecha, razon,
       Adicional, Ticket, Promocion, IFNULL(Venta, 'nulo'), Usuario))), 0) FROM \`$p\`.log_saldos;
SELECT 'cupones', COUNT(*), IFNULL(SUM(CRC32(CONCAT_WS('|', IdRemoto, Codigo, Descripcion, Tipo, FactorDePuntos, puntos,
       Descuento, IFNULL(InicioPromocion, 'nulo'), IFNULL(FinPromocion, 'nulo')))), 0) FROM \`$h\`.cupones;
SQL
}

# sql_claves_simples HOST PLATAFORMA: the keys of the statement and movement tables as single
# columns, as some installations have them, in place of the schema's composite ones.
sql_claves_simples() {
    local h=$1 p=$2
    cat <<SQL
ALTER TABLE \`$h\`.edoctapuntos DROP KEY ix_edoctapuntos_fecha, DROP KEY ix_edoctapuntos_clave,
  ADD KEY ix_edoctapuntos_fecha (Fecha), ADD KEY ix_edoctapuntos_ticket (Ticket), ADD KEY ix_edoctapuntos_clave (Clave);
ALTER TABLE \`$p\`.log_saldos DROP KEY ix_log_cliente_ticket, DROP KEY ix_log_fecha,
  ADD KEY ix_log_cliente (id_cliente), ADD KEY ix_log_ticket (Ticket), ADD KEY ix_log_fecha (Fecha);
SQL
}

# sql_para_releer HOST: the customer marker back to 0, so that "/c" reads again every platform
# customer, all of which the host already has (the rerun after a failure).
sql_para_releer() {
    echo "UPDATE \`$1\`.configura SET Valor = '0' WHERE Dato = 'UCL_Quirolan';"
}
