/*
 * fscanf_reference: the speed reference of the benchmark. It does the job of stepavg the
 * straightforward way, with the C library's buffered streams and formatted reads and writes:
 *
 *   fscanf_reference IN-FILE OUT-FILE N [HEADROWS [COLUMNS]]
 *
 * The header rows are the lines before the first line that begins with a number, the columns
 * are counted on that first data row (both unless given). Then every data row is read with
 * fscanf("%d%d%d%d") and one fscanf("%lf") per value, the rest of the line is dropped with
 * fgets, and every N rows one record is written with fprintf: the date of the block's last row
 * and per column the mean of the values above -998 (or -9999 when there is none). A closing
 * record 0 0 0 0 carries the means over all written blocks.
 *
 * It is not byte-compatible with stepavg (printf writes two-digit exponents and LF line ends,
 * and the C library's number grammar is wider); it only shows what the plain approach costs.
 */
#include <stdio.h>
#include <stdlib.h>

#define LINE_SIZE 2000
#define MISSING_THRESHOLD (-998.0)

struct accumulator {
    double block_sum;
    double total_sum;
    int block_count;
    int total_count;
};

static int starts_with_number(const char *line)
{
    double value;
    return sscanf(line, "%lf", &value) == 1;
}

static int count_columns(const char *line)
{
    int year, month, day, hour, used = 0, columns = 0;
    double value;
    if (sscanf(line, "%d%d%d%d%n", &year, &month, &day, &hour, &used) < 4)
        return 0;
    line += used;
    while (sscanf(line, "%lf%n", &value, &used) == 1) {
        line += used;
        ++columns;
    }
    return columns;
}

static void write_record(FILE *out, const int date[4], const struct accumulator *acc, int columns, int closing)
{
    int k;
    fprintf(out, "%d\t%d\t%d\t%d", date[0], date[1], date[2], date[3]);
    for (k = 1; k <= columns; ++k) {
        double sum = closing ? acc[k].total_sum : acc[k].block_sum;
        int count = closing ? acc[k].total_count : acc[k].block_count;
        if (count > 0)
            fprintf(out, "\t%lg", sum / count);
        else
            fputs(closing ? "\t0" : "\t-9999", out);
    }
    fputc('\n', out);
}

int main(int argc, char **argv)
{
    static char line[LINE_SIZE];
    FILE *in, *out;
    struct accumulator *acc;
    int intervals, header_rows = -1, columns = -1, rows = 0, k, i;
    int date[4];
    const int closing_date[4] = {0, 0, 0, 0};

    if (argc < 4) {
        printf("usage: fscanf_reference in-file out-file n [headrows [columns]]\n");
        return 1;
    }
    intervals = atoi(argv[3]);
    if (argc > 4)
        header_rows = atoi(argv[4]);
    if (argc > 5)
        columns = atoi(argv[5]);
    in = fopen(argv[1], "r");
    if (in == NULL) {
        printf("cannot open %s\n", argv[1]);
        return 2;
    }
    out = fopen(argv[2], "w");
    if (out == NULL) {
        printf("cannot create %s\n", argv[2]);
        return 2;
    }
    if (intervals < 2) {
        printf("the interval count must be at least 2\n");
        return 0;
    }

    /* Layout: the lines before the first one that begins with a number are header rows. */
    for (i = 0;; ++i) {
        if (fgets(line, LINE_SIZE, in) == NULL) {
            printf("no data row in %s\n", argv[1]);
            return 1;
        }
        if (starts_with_number(line))
            break;
    }
    if (header_rows < 0)
        header_rows = i;
    if (columns < 0)
        columns = count_columns(line);
    if (columns < 0)
        columns = 0;
    printf("%d header rows, %d columns\n", header_rows, columns);

    acc = calloc((size_t)columns + 1, sizeof *acc);
    if (acc == NULL) {
        printf("out of memory\n");
        return 1;
    }

    rewind(in);
    for (i = 0; i < header_rows; ++i) {
        if (fgets(line, LINE_SIZE, in) == NULL)
            break;
        if (i == 0)
            fprintf(out, "mean values (%d intervals) from %s : %s", intervals, argv[1], line);
        else
            fputs(line, out);
    }

    for (;;) {
        int complete = 1;
        double value;
        if (fscanf(in, "%d%d%d%d", &date[0], &date[1], &date[2], &date[3]) != 4)
            break;
        for (k = 1; k <= columns; ++k) {
            if (fscanf(in, "%lf", &value) != 1) {
                complete = 0;
                break;
            }
            if (value > MISSING_THRESHOLD) {
                acc[k].block_sum += value;
                acc[k].block_count += 1;
            }
        }
        if (!complete)
            break;
        if (fgets(line, LINE_SIZE, in) == NULL)
            line[0] = '\0'; /* the last row had no line end; the next date read fails */
        if (++rows == intervals) {
            for (k = 1; k <= columns; ++k) {
                acc[k].total_sum += acc[k].block_sum;
                acc[k].total_count += acc[k].block_count;
            }
            write_record(out, date, acc, columns, 0);
            putchar('.');
            for (k = 1; k <= columns; ++k) {
                acc[k].block_sum = 0.0;
                acc[k].block_count = 0;
            }
            rows = 0;
        }
    }
    write_record(out, closing_date, acc, columns, 1);

    free(acc);
    fclose(in);
    if (fclose(out) != 0) {
        printf("cannot write %s\n", argv[2]);
        return 1;
    }
    printf("\nready..\n");
    return 0;
}
